#pragma once
// Services and status line that answer nothing: steps run without a window.
#include <optional>
#include <string>
#include <vector>

#include "core/services.h"

namespace testsupport {
struct Quiet : ui::Services, ui::Status {
    void showMessage(const std::string&) override {}
    size_t ask(const std::string&, const std::vector<std::string>& answers) override {
        return answers.empty() ? 0 : answers.size() - 1;
    }
    std::optional<std::string> openFile(const std::string&, int&) override { return std::nullopt; }
    void processEvents() override {}
    void status(const std::string&) override {}
    void progress(int) override {}
};
}  // namespace testsupport
