/*
 * Builds the text the user sees for a failure. quoteText cuts long input; RunError::message joins
 * the text, file, place and system reason; failBecause throws with the system reason unless it is
 * redundant; shownMessage uses message() for RunError and what() for anything else.
 */
#include "rtl/error.h"

#include <cerrno>
#include <string_view>
#include <system_error>

namespace rtl {

// Keeps the first kQuoteMax bytes and adds "...", so the result is at most 203 bytes.
std::string quoteText(const std::string& s) {
    if (s.size() <= kQuoteMax) return s;
    return s.substr(0, kQuoteMax) + "...";
}

std::string RunError::message() const {
    std::string m = quoteText(what());
    // The file is not added when the text already contains its name.
    if (!file_.empty() && m.find(file_) == std::string::npos) m += ": " + quoteText(file_);
    if (!where_.empty()) m += ", " + where_;
    if (!cause_.empty()) m += " (" + cause_ + ")";
    return m;
}

std::string systemReason(int err) { return std::generic_category().message(err); }

void failBecause(const std::string& text, const std::string& file, int err) {
    // The reason is left out when err is 0 or when the text already states it.
    const bool said = err == 0 || (err == EACCES && text == kAccessDenied) || (err == ENOENT && text == kFileNotFound);
    throw RunError(text, file, "", said ? "" : systemReason(err));
}

std::string shownMessage(const std::exception& e) {
    if (const auto* r = dynamic_cast<const RunError*>(&e)) return r->message();
    return quoteText(e.what());
}

}  // namespace rtl
