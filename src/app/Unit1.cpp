#include "app/Unit1.h"

#include "app/Application.h"
#include "app/MessageBoxes.h"
#include "cipher/Settings.h"
#include "platform/CodePage.h"
#include "platform/Exceptions.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <limits>
#include <memory>
#include <thread>

namespace {

// The bytes of a file name as the file system takes them.
std::string FileNameBytes(const QString& Name)
{
    return QFile::encodeName(Name).toStdString();
}

// The password as the component takes it: Windows-1251 bytes, one per
// character, so that the component's 12-character limit counts characters.
std::string PasswordBytes(const QString& Password)
{
    std::optional<std::string> Bytes = Utf8ToCp1251(Password.toStdString());
    if (!Bytes)
        throw Exception("Пароль содержит символы, которых нет в кодировке Windows-1251");
    return *Bytes;
}

bool IsUserInput(QEvent::Type Type)
{
    switch (Type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

const TForm1::TCommandTexts TForm1::EncryptTexts = {
    "А файл забыли то указать, который шифровать... Ай-яй-яй...",
    "А пароль забыли то указать, которым шифровать... Ай-яй-яй...",
    " зашифрован",
    false,
};

const TForm1::TCommandTexts TForm1::DecryptTexts = {
    "А файл забыли то указать, который расшифровывать... Ай-яй-яй...",
    "А пароль забыли то указать, которым расшифровывать... Ай-яй-яй...",
    " расшифрован",
    true,
};

TForm1::TForm1(QWidget* Parent) : QWidget(Parent)
{
    setWindowTitle(QStringLiteral("Ворлинт v0.98"));
    setWindowIcon(ProgramIcon());
    // The window's font, used by every control: 11 pixels high. Where the
    // face is missing, the desktop's sans-serif face stands in.
    QFont Font(QStringLiteral("MS Sans Serif"));
    Font.setStyleHint(QFont::SansSerif);
    Font.setPixelSize(11);
    setFont(Font);
    move(DesignLeft, DesignTop);
    resize(DesignClientWidth, DesignClientHeight);

    // Controls in the order of creation. The labels size themselves to their
    // text and are tied to no control.
    Label1 = new QLabel(QStringLiteral("Файл, который будем шифровать:"), this);
    Label1->setTextFormat(Qt::PlainText);
    Label1->move(24, 8);
    Label1->adjustSize();

    Label2 = new QLabel(QStringLiteral("Пароль:"), this);
    Label2->setTextFormat(Qt::PlainText);
    Label2->move(96, 56);
    Label2->adjustSize();

    FilenameEdit1 = new TFilenameEdit(this);
    FilenameEdit1->setGeometry(8, 24, 217, 21);

    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(8, 72, 217, 21);
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setMaxLength(std::numeric_limits<int>::max());

    Button1 = new QPushButton(QStringLiteral("Зашифровать"), this);
    Button1->setGeometry(8, 104, 97, 25);
    Button2 = new QPushButton(QStringLiteral("Расшифровать"), this);
    Button2->setGeometry(128, 104, 97, 25);
    // Neither button is the window's default: Enter in a box runs no command.
    for (QPushButton* Button : {Button1, Button2}) {
        Button->setAutoDefault(false);
        Button->setDefault(false);
    }
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });

    setTabOrder(FilenameEdit1, Edit1);
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);

    // The component with its stored settings, applied in this order after
    // its constructor. Password is replaced before every operation.
    CryptLib1 = new TCryptLib(&FComponents);
    CryptLib1->SetPassword(DefaultPassword);
    CryptLib1->SetCompression(true);
    CryptLib1->SetAddKey(WindowAddKey);
    CryptLib1->SetMultKey(WindowMultKey);
    CryptLib1->SetTerminateFiles(true);
    CryptLib1->SetOnBadPassword([this](TComponent*) { FBadPassword.store(true); });
    CryptLib1->SetOnProgress([this](TCryptLib*, TCryptPhase Phase, std::uint64_t Done, std::uint64_t Total) {
        FPhase.store(static_cast<int>(Phase));
        FPermille.store(Permille(Done, Total));
    });
}

TForm1::~TForm1() = default;

void TForm1::Button1Click(QObject*)
{
    ExecuteCommand(EncryptTexts);
}

void TForm1::Button2Click(QObject*)
{
    ExecuteCommand(DecryptTexts);
}

void TForm1::ExecuteCommand(const TCommandTexts& Texts)
{
    if (FRunning)
        return;
    // Every step reads the boxes anew; nothing changes them meanwhile, as the
    // window takes no input while the command runs.
    if (FilenameEdit1->text().isEmpty()) {
        ShowMessage(QString::fromUtf8(Texts.NoFile));
        return;
    }
    if (Edit1->text().isEmpty()) {
        ShowMessage(QString::fromUtf8(Texts.NoPassword));
        return;
    }
    try {
        CryptLib1->SetInfile(FileNameBytes(FilenameEdit1->text()));
        CryptLib1->SetOutfile(FileNameBytes(FilenameEdit1->text()));
        CryptLib1->SetPassword(PasswordBytes(Edit1->text()));
        const std::exception_ptr Failure = RunOperation(Texts.Decrypt);
        if (FCloseRequested) {
            // The user closed the window while the operation ran; it has
            // ended now (cancelled or complete), so the window closes.
            QTimer::singleShot(0, this, &QWidget::close);
            return;
        }
        if (Failure)
            std::rethrow_exception(Failure);
        if (FBadPassword.load()) {
            ShowErrorBox(QStringLiteral("Неверный пароль! Файл ") + FilenameEdit1->text() +
                         QStringLiteral(" не расшифрован"));
            return;
        }
        ShowMessage(QStringLiteral("Готово! Файл ") + FilenameEdit1->text() + QString::fromUtf8(Texts.DoneLast));
    } catch (const ECancelled&) {
        ShowMessage(QStringLiteral("Отменено. Файл ") + FilenameEdit1->text() + QStringLiteral(" не изменён"));
    } catch (...) {
        ShowErrorBox(ExceptionMessage(std::current_exception()));
    }
}

std::exception_ptr TForm1::RunOperation(bool Decrypt)
{
    CryptLib1->ClearCancel();
    FBadPassword.store(false);
    FPhase.store(-1);
    FPermille.store(0);

    // Until the modal progress dialog appears, the filter keeps every mouse
    // and key event away from the window.
    FRunning = true;
    qApp->installEventFilter(this);
    std::unique_ptr<TProgressDialog> Progress;
    struct TRunningGuard {
        TForm1* Form;
        ~TRunningGuard()
        {
            Form->FProgress = nullptr;
            qApp->removeEventFilter(Form);
            Form->FRunning = false;
        }
    } Guard{this};

    QEventLoop Loop;
    std::atomic<bool> Finished{false};
    std::exception_ptr Failure;
    std::thread Worker([&] {
        try {
            if (Decrypt)
                CryptLib1->Decrypt();
            else
                CryptLib1->Encrypt();
        } catch (...) {
            Failure = std::current_exception();
        }
        Finished.store(true);
        QMetaObject::invokeMethod(&Loop, "quit", Qt::QueuedConnection);
    });

    QElapsedTimer Clock;
    Clock.start();
    QTimer Tick;
    Tick.setInterval(50);
    connect(&Tick, &QTimer::timeout, this, [&] {
        if (!Progress && Clock.elapsed() >= FProgressDelayMs) {
            Progress = std::make_unique<TProgressDialog>(this);
            connect(Progress.get(), &TProgressDialog::CancelRequested, this, [this] { CryptLib1->RequestCancel(); });
            FProgress = Progress.get();
            Progress->show();
        }
        UpdateProgress();
    });
    Tick.start();

    Loop.exec();
    if (!Finished.load()) {
        // The event loop was told to end (the application is quitting) while
        // the operation runs: stop it and wait, so no file is left half done.
        CryptLib1->RequestCancel();
    }
    Worker.join();
    Tick.stop();
    if (Progress)
        Progress->hide();
    return Failure;
}

void TForm1::UpdateProgress()
{
    if (!FProgress)
        return;
    const int Phase = FPhase.load();
    if (Phase >= 0)
        FProgress->SetProgress(static_cast<TCryptPhase>(Phase), FPermille.load());
}

void TForm1::closeEvent(QCloseEvent* Event)
{
    if (FRunning) {
        // Never close under a running operation: ask it to stop, and close
        // once it has ended and the file is whole again.
        FCloseRequested = true;
        CryptLib1->RequestCancel();
        Event->ignore();
        return;
    }
    QWidget::closeEvent(Event);
}

void TForm1::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    if (!FSized) {
        FSized = true;
        FitOuterSize();
        // A window manager reports its frame only once it has framed the
        // window; fit again when that has happened.
        QTimer::singleShot(100, this, &TForm1::FitOuterSize);
    }
}

void TForm1::FitOuterSize()
{
    const QSize Frame = frameGeometry().size() - geometry().size();
    const QSize Client = (QSize(DesignOuterWidth, DesignOuterHeight) - Frame)
                             .expandedTo(QSize(DesignClientWidth, DesignClientHeight));
    if (size() != Client)
        resize(Client);
}

bool TForm1::eventFilter(QObject* Watched, QEvent* Event)
{
    if (FRunning && Watched->isWidgetType() && IsUserInput(Event->type()) &&
        static_cast<QWidget*>(Watched)->window() == this)
        return true;
    return QWidget::eventFilter(Watched, Event);
}
