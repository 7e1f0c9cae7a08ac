#include "rtl/error.h"

namespace rtl {

std::string quoteText(const std::string& s) {
    if (s.size() <= kQuoteMax) return s;
    return s.substr(0, kQuoteMax) + "...";
}

std::string RunError::message() const {
    std::string m = quoteText(what());
    if (!file_.empty() && m.find(file_) == std::string::npos) m += ": " + quoteText(file_);
    if (!where_.empty()) m += ", " + where_;
    return m;
}

std::string shownMessage(const std::exception& e) {
    if (const auto* r = dynamic_cast<const RunError*>(&e)) return r->message();
    return quoteText(e.what());
}

}  // namespace rtl
