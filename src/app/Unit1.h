#pragma once
// The main window: one file, one password, two commands.
//
// Each command checks that both boxes are filled, hands the file name and the
// password to CryptLib1 and runs the operation, then reports the outcome in
// the message box; an exception goes to the error box and the window stays
// usable. The operation runs on a thread of its own while the window takes
// no input; after half a second a progress dialog with a cancel button
// appears. Only one operation runs at a time.

#include "app/FilenameEdit.h"
#include "app/ProgressDialog.h"
#include "cipher/CryptLib.h"
#include "platform/Component.h"

#include <QWidget>

#include <atomic>
#include <exception>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Where the window stands and its outer size, frame and caption included.
    static constexpr int DesignLeft = 192;
    static constexpr int DesignTop = 107;
    static constexpr int DesignOuterWidth = 241;
    static constexpr int DesignOuterHeight = 164;
    // The client area that the controls were laid out in (the outer size less
    // a 4-pixel sizeable frame and a 19-pixel caption). The window never gets
    // smaller than this, whatever frame the desktop draws.
    static constexpr int DesignClientWidth = 233;
    static constexpr int DesignClientHeight = 137;
    // How long an operation runs, by default, before its progress dialog
    // appears: quick operations show none.
    static constexpr int DefaultProgressDelayMs = 500;

    explicit TForm1(QWidget* Parent = nullptr);
    ~TForm1() override;

    // The window's components, in the order of their declaration. The window
    // owns them all.
    TCryptLib* CryptLib1 = nullptr;
    TFilenameEdit* FilenameEdit1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    // The encrypt command (Button1) and the decrypt command (Button2).
    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);

    bool OperationRunning() const noexcept { return FRunning; }
    int ProgressDelay() const noexcept { return FProgressDelayMs; }
    void SetProgressDelay(int Milliseconds) noexcept { FProgressDelayMs = Milliseconds; }
    // The progress dialog while it is shown, null otherwise.
    TProgressDialog* ProgressDialog() const noexcept { return FProgress; }

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TCommandTexts {
        const char* NoFile;
        const char* NoPassword;
        const char* DoneLast;
        bool Decrypt;
    };
    static const TCommandTexts EncryptTexts;
    static const TCommandTexts DecryptTexts;

    void ExecuteCommand(const TCommandTexts& Texts);
    // Runs the operation on a worker thread and waits for its end while the
    // window repaints but takes no input. Returns the exception that ended it,
    // or null.
    std::exception_ptr RunOperation(bool Decrypt);
    // Shows the phase and the bar that the operation reported last.
    void UpdateProgress();
    // Gives the window its outer size once the desktop's frame is known.
    void FitOuterSize();

    // Owner of CryptLib1: destroys it with the window.
    TComponent FComponents{nullptr};
    bool FRunning = false;
    bool FCloseRequested = false;
    bool FSized = false;
    int FProgressDelayMs = DefaultProgressDelayMs;
    TProgressDialog* FProgress = nullptr;
    // Written by the operation's thread, read by the window's.
    std::atomic<bool> FBadPassword{false};
    std::atomic<int> FPhase{-1};
    std::atomic<int> FPermille{0};
};
