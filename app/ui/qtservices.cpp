/*
 * Answers the program's dialog requests with Qt: information and warning boxes, a question box
 * with one button per answer, and a file-open dialog. Each box carries the application name as its
 * title and has the widget given at construction as its parent. The open dialog gets its filters
 * from nameFilters, which turns the "name|pattern|..." string into Qt name filters. The 1-based
 * filter index goes in and comes back out.
 */
#include "qtservices.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

void QtServices::showMessage(const std::string& text) {
    QMessageBox::information(parent_, QApplication::applicationName(), QString::fromStdString(text));
}

void QtServices::showWarning(const std::string& text) {
    QMessageBox::warning(parent_, QApplication::applicationName(), QString::fromStdString(text));
}

size_t QtServices::ask(const std::string& question, const std::vector<std::string>& answers) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), QString::fromStdString(question),
                    QMessageBox::NoButton, parent_);
    std::vector<QPushButton*> buttons;
    for (size_t i = 0; i < answers.size(); ++i) {
        // The last answer is the cancel. It gets RejectRole and becomes the Escape button, so for
        // {"Yes", "No", "Cancel"} pressing Escape returns 2.
        const bool cancel = i + 1 == answers.size();
        buttons.push_back(box.addButton(QString::fromStdString(answers[i]),
                                        cancel ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    }
    // With no answers the box is never shown and 0 is returned.
    if (buttons.empty()) return 0;
    box.setDefaultButton(buttons.front());
    box.setEscapeButton(buttons.back());
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return i;
    // A close that matched no button counts as the last answer, the cancel.
    return buttons.size() - 1;
}

QStringList QtServices::nameFilters(const std::string& filters) {
    const QStringList parts = QString::fromStdString(filters).split('|');
    QStringList names;
    // Parts come in name/pattern pairs, and an unpaired trailing part is dropped. "csv
    // (*.csv)|*.csv" stays "csv (*.csv)", because the name already holds the pattern.
    // "csv|*.csv;*.txt" becomes "csv (*.csv *.txt)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(';', ' ');
        if (!name.contains(patterns)) name += " (" + patterns + ")";
        names << name;
    }
    return names;
}

std::optional<std::string> QtServices::openFile(const std::string& filters, int& filterIndex) {
    QFileDialog dlg(parent_);
    dlg.setFileMode(QFileDialog::ExistingFile);
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList names = nameFilters(filters);
    dlg.setNameFilters(names);
    // filterIndex is 1-based. Out of range, Qt's first filter stays selected.
    if (filterIndex >= 1 && filterIndex <= names.size()) dlg.selectNameFilter(names[filterIndex - 1]);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    const int chosen = static_cast<int>(names.indexOf(dlg.selectedNameFilter()));
    // Written back only when the chosen filter is found in the list, so the next call reopens on
    // it.
    if (chosen >= 0) filterIndex = chosen + 1;
    // Only the first selected file is returned, with the platform's separators.
    return QDir::toNativeSeparators(dlg.selectedFiles().front()).toStdString();
}

void QtServices::processEvents() { QCoreApplication::processEvents(); }
