#pragma once
// Helpers of the app tests: the test data, a recorder of messages, the application object.
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <gtest/gtest.h>

#include "core/services.h"
#include "tests/support/workdir.h"

namespace apptest {

inline std::string dataFile(const std::string& name) { return std::string(KALVENOR_TEST_DATA) + "/app/" + name; }

// gdalinfo's output for args ("" when it is not installed): a GIS reader's view of a written grid.
inline bool haveGdal() { return std::system("command -v gdalinfo >/dev/null 2>&1") == 0; }
inline std::string gdalinfo(const std::string& args) {
    std::string out;
    if (FILE* p = popen(("gdalinfo " + args + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

using testsupport::readBytes;
using testsupport::WorkDir;
using testsupport::writeBytes;

// Answers the window's requests and records what it was shown.
struct Recorder : ui::Services, ui::Status {
    std::vector<std::string> messages;  // every message, warnings too
    std::vector<std::string> warnings;  // those shown as errors or refusals
    std::vector<std::string> statuses;
    std::vector<int> progresses;
    std::vector<std::string> questions;  // every question asked
    std::vector<std::string> offered;    // the answers the last question offered
    std::vector<size_t> answers;         // answers to the questions, in turn; none left: cancel
    std::vector<std::string> files;  // answers of the open dialog, in turn
    std::vector<int> filterIndexes;  // filter index seen by each open dialog
    std::function<void(const std::string&)> onMessage;
    std::function<void()> onProcessEvents;  // called where the window lets events through

    void showMessage(const std::string& text) override {
        messages.push_back(text);
        if (onMessage) onMessage(text);
    }
    void showWarning(const std::string& text) override {
        warnings.push_back(text);
        showMessage(text);
    }
    size_t ask(const std::string& question, const std::vector<std::string>& choices) override {
        questions.push_back(question);
        offered = choices;
        const size_t cancel = choices.empty() ? 0 : choices.size() - 1;
        if (answers.empty()) return cancel;
        const size_t a = answers.front();
        answers.erase(answers.begin());
        return std::min(a, cancel);
    }
    std::optional<std::string> openFile(const std::string&, int& filterIndex) override {
        filterIndexes.push_back(filterIndex);
        if (files.empty()) return std::nullopt;
        std::string f = files.front();
        files.erase(files.begin());
        return f;
    }
    void processEvents() override {
        if (onProcessEvents) onProcessEvents();
    }
    void status(const std::string& text) override { statuses.push_back(text); }
    void progress(int p) override { progresses.push_back(p); }
};

// Tests that draw text need an application object: made by the first test that asks, ended after
// the last test (not at static destruction, when Qt is already gone).
class GuiApp : public ::testing::Environment {
public:
    static void ensure() {
        if (QGuiApplication::instance()) return;
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "kalvenor-tests";
        static char* argv[] = {name, nullptr};
        app() = std::make_unique<QGuiApplication>(argc, argv);
        ::testing::AddGlobalTestEnvironment(new GuiApp);
    }
    void TearDown() override { app().reset(); }

private:
    static std::unique_ptr<QGuiApplication>& app() {
        static std::unique_ptr<QGuiApplication> a;
        return a;
    }
};

}  // namespace apptest
