#pragma once
// Window tests: one QApplication for the whole test program, made before the first test and
// ended after the last (not at static destruction, when Qt is already gone).
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace apptest {

class WidgetsApp : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "kalvenor-tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

inline ::testing::Environment* const widgetsApp = ::testing::AddGlobalTestEnvironment(new WidgetsApp);

}  // namespace apptest
