#pragma once

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest prints a Qt string that a check compares as the list of its code units ("2-byte
// object" each), cut after 32 of them; a failure shows the text instead, quoted and escaped as
// a std::string. Compiled into every test through the precompiled headers; found by
// argument-dependent lookup, so it lives in the namespace of the Qt types.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << ::testing::PrintToString(text.toStdString());
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << ::testing::PrintToString(bytes.toStdString());
}
