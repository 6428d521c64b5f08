#pragma once
// The help window: the program's HTML pages in a text browser with
// back/forward and a contents button. One window; asking again raises it.

#include <QDialog>

#include <filesystem>

class QTextBrowser;

class CHelpWindow : public QDialog {
    Q_OBJECT
public:
    CHelpWindow(const std::filesystem::path& helpFolder, QWidget* parent = nullptr);

    // Shows the page of a topic (the start page for an unknown one). False
    // when the page is missing; the window then says where it looked.
    bool showTopic(int topic);
    QTextBrowser* browser() const { return m_browser; }

private:
    std::filesystem::path m_folder;
    QTextBrowser* m_browser = nullptr;
};
