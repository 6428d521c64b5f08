/*
 * Builds a non-modal help dialog around a text browser whose search path is the help folder. The
 * Back and Forward buttons drive the browser's history and follow its availability signals.
 * showTopic resolves a topic's page under the folder and either loads it or shows a note naming
 * the folder it searched.
 */
#include "CHelpWindow.h"

#include "HelpTopics.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

CHelpWindow::CHelpWindow(const std::filesystem::path& helpFolder, QWidget* parent)
    : QDialog(parent), m_folder(helpFolder)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("DELVASoft Help"));
    setModal(false);
    resize(720, 560);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Relative links inside the pages resolve against the help folder.
    m_browser->setSearchPaths({QString::fromStdString(helpFolder.string())});
    m_browser->setOpenExternalLinks(true);

    auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
    auto* back = new QPushButton(QStringLiteral("&Back"), this);
    auto* forward = new QPushButton(QStringLiteral("&Forward"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    // Both stay disabled until the browser reports history to move through.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(contents, &QPushButton::clicked, this, [this] { showTopic(help::kStartTopic); });
    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser, 1);
}

bool CHelpWindow::showTopic(int topic)
{
    const std::filesystem::path page = m_folder / help::pageOf(topic);
    std::error_code ec;
    // The error_code overload makes an unreadable or missing folder give false instead of
    // throwing.
    if (!std::filesystem::is_regular_file(page, ec)) {
        m_browser->setHtml(QStringLiteral("<h2>Help not found</h2><p>The help pages were looked for in %1.</p>")
                               .arg(QString::fromStdString(m_folder.string()).toHtmlEscaped()));
        return false;
    }
    m_browser->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    return true;
}
