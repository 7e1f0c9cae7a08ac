#pragma once
// Services answered by Qt: message boxes, the file-open dialog, the event loop.
#include <QStringList>

#include "core/services.h"

class QWidget;

class QtServices : public ui::Services {
public:
    explicit QtServices(QWidget* parent) : parent_(parent) {}
    void showMessage(const std::string& text) override;
    void showWarning(const std::string& text) override;
    size_t ask(const std::string& question, const std::vector<std::string>& answers) override;
    std::optional<std::string> openFile(const std::string& filters, int& filterIndex) override;
    void processEvents() override;

    // "name (*.x)|*.x|..." -> Qt name filters.
    static QStringList nameFilters(const std::string& filters);

private:
    QWidget* parent_;
};
