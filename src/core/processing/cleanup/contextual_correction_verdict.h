#pragma once

namespace pemroy {

// The verifier's answer on one proposed local correction.
enum class ContextualCorrectionVerdict { accept, reject };

} // namespace pemroy
