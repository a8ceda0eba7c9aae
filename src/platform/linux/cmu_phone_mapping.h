#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy::CmuPhoneMapping {

// The phones of the recogniser's US English model (the 39 of the CMU dictionary, without
// stress) for one word spelled in IPA by espeak-ng's US English voice: its phonemes as that
// voice writes them, one string each, stress marks allowed ("ˈuː"), empty strings ignored. A
// phoneme may give two phones ("ɑːɹ" gives AA R). None when a phoneme is not in the table or
// no phoneme is left: a guessed phone would teach the recogniser a word that is never said
// that way.
std::optional<QStringList> phonesOf(const QStringList& ipaPhonemes);

} // namespace pemroy::CmuPhoneMapping
