/*
 * Gives the crash handler this build's identity and a folder for its report, and at a later launch
 * turns a report left behind into a dialog. presentPendingIfNeeded gets the text from takePending,
 * which removes the file as it hands the text over, so from then on the report lives in memory
 * alone. The text leaves the dialog through the clipboard, when the user picks the copy button.
 */
#include "app/session/CrashReporter.hpp"

#include "core/system/CrashReport.hpp"
#include "core/system/Paths.hpp"
#include "core/system/PosixFile.hpp"
#include "core/system/Version.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <unistd.h>

namespace CrashReporter {

void install() {
    const char* commit = Version::commit();
    // A build with an empty commit passes "?", so that field is not blank.
    CrashReport::install(Paths::dataHome() + "/Dramwell",
                         {Version::number(), *commit ? commit : "?", CrashReport::systemVersion()});
}

QString takePending() {
    const std::string path = CrashReport::reportPath();
    if (path.empty()) return {};
    // Read on the main thread: a FIFO or a device in its place must not hold the program up.
    const PosixFile::SmallFile f = PosixFile::readSmall(path, size_t(1) << 20);
    // A file that is empty or fails to read stays on disk, and the caller gets the same empty
    // string as for no report.
    if (!f.ok() || f.text.empty()) return {};
    ::unlink(path.c_str()); // offered once, even if the dialog is never answered
    return QString::fromUtf8(f.text);
}

void presentPendingIfNeeded() {
    const QString report = takePending();
    if (report.isEmpty()) return;

    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Dramwell"));
    auto* icon = new QLabel;
    icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(48, 48));
    icon->setAlignment(Qt::AlignTop);
    auto* message = new QLabel(QStringLiteral("Dramwell quit unexpectedly last time"));
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    auto* info = new QLabel(QStringLiteral(
        "A crash report was saved. Copy it and share it with the developers so the bug can be "
        "fixed. No data leaves this computer unless you send it."));
    info->setWordWrap(true);
    auto* text = new QPlainTextEdit(report);
    text->setReadOnly(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSize(10);
    text->setFont(mono);
    text->setFixedSize(480, 220);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* buttons = new QDialogButtonBox;
    QPushButton* copy =
        buttons->addButton(QStringLiteral("Copy Report"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Dismiss"), QDialogButtonBox::RejectRole);
    copy->setDefault(true);
    // AcceptRole makes "Copy Report" end exec() with Accepted; "Dismiss", Escape or closing the
    // window give Rejected and leave the clipboard alone.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* column = new QVBoxLayout;
    column->addWidget(message);
    column->addWidget(info);
    column->addWidget(text);
    column->addWidget(buttons);
    // With the dialog as its parent, this layout passes the widgets of both layouts to the dialog,
    // which destroys them when the function returns.
    auto* row = new QHBoxLayout(&dialog);
    row->addWidget(icon);
    row->addLayout(column);

    dialog.raise();
    dialog.activateWindow();
    if (dialog.exec() == QDialog::Accepted) {
        QClipboard* clip = QGuiApplication::clipboard();
        clip->clear();
        clip->setText(report);
    }
}

} // namespace CrashReporter
