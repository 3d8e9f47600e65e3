// The message box and the error box: caption, icon, button, keys, place and
// wrapping; once through the test seam and once as real modal boxes.

#include "AppTestSupport.h"
#include "app/Application.h"
#include "app/ApplicationTitle.h"
#include "app/MessageBoxes.h"
#include "platform/Exceptions.h"

#include <QApplication>
#include <QFontMetrics>
#include <QObject>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

// Runs Action on the modal box as soon as one is shown. If none appears
// within five seconds, every visible box is closed so that the test fails
// instead of hanging.
void WhenModalBoxShown(std::function<void(TMessageDialog*)> Action, bool* Seen)
{
    // The timer has no parent and is freed by deleteLater once a box is seen or the attempts run
    // out. It keeps firing inside the box's own modal loop, which is how Action reaches a box
    // shown by a call that blocks until the box closes.
    auto* Poll = new QTimer;
    // The counter is shared because the lambda is copied into the connection and outlives this
    // function; each copy sees the same count.
    auto Attempts = std::make_shared<int>(0);
    QObject::connect(Poll, &QTimer::timeout, [Poll, Attempts, Action, Seen] {
        // activeModalWidget returns the box only once its modal loop is running, so polls made
        // before that find nothing and only count an attempt.
        auto* Box = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
        if (Box && Box->isVisible()) {
            *Seen = true;
            Poll->deleteLater();
            // The timer stops before Action runs, so a key or click that closes the box cannot let
            // a later tick act on the same box a second time.
            Poll->stop();
            Action(Box);
            return;
        }
        // 100 attempts at 50 ms each give the five seconds; past that every stray box is rejected,
        // and the caller's check of Seen fails.
        if (++*Attempts > 100) {
            Poll->stop();
            Poll->deleteLater();
            for (QWidget* Widget : QApplication::topLevelWidgets())
                if (auto* Stray = qobject_cast<TMessageDialog*>(Widget))
                    Stray->reject();
        }
    });
    Poll->start(50);
}

// An object whose handler of one event type raises the given exception.
class TThrowingObject : public QObject {
public:
    // A user event type, so only the test's own sendEvent reaches Raise; every other event goes
    // straight to the base handler.
    static constexpr QEvent::Type Kind = QEvent::User;
    std::function<void()> Raise;
    bool event(QEvent* Event) override
    {
        // Raise throws, so for this type QObject::event is never reached and the exception leaves
        // event() into the application's event delivery.
        if (Event->type() == Kind)
            Raise();
        return QObject::event(Event);
    }
};

} // namespace

class TBoxesTest : public QObject {
    Q_OBJECT
private slots:
    void MessageBoxHasNoIconAndOneOk()
    {
        // While the recorder lives, ShowMessage returns at once instead of waiting in a modal
        // loop, so the box can be checked right after the call.
        TBoxRecorder Recorder;
        ShowMessage(QStringLiteral("Готово! Файл a.txt зашифрован"));
        QCOMPARE(Recorder.Boxes.size(), std::size_t(1));
        const TShownBox& Box = Recorder.Boxes[0];
        QVERIFY(Box.Kind == TBoxKind::Message);
        QCOMPARE(Box.Caption, ApplicationTitle());
        QCOMPARE(Box.Text, QStringLiteral("Готово! Файл a.txt зашифрован"));
        QVERIFY(!Box.HasIcon);
        QCOMPARE(Box.Buttons, QStringList{QStringLiteral("OK")});
    }

    void ErrorBoxHasStopIconAndFullStop()
    {
        TBoxRecorder Recorder;
        ShowErrorBox(QStringLiteral("File not found"));
        QCOMPARE(Recorder.Boxes.size(), std::size_t(1));
        const TShownBox& Box = Recorder.Boxes[0];
        QVERIFY(Box.Kind == TBoxKind::Error);
        QCOMPARE(Box.Caption, ApplicationTitle());
        // The error box adds a full stop, "File not found" becoming "File not found.", while a
        // message's text is shown unchanged.
        QCOMPARE(Box.Text, QStringLiteral("File not found."));
        QVERIFY(Box.HasIcon);
        QCOMPARE(Box.Buttons, QStringList{QStringLiteral("OK")});
    }

    void CaptionFollowsTheApplicationTitle()
    {
        const QString Before = ApplicationTitle();
        // The expected caption "Mytool" shows that the title drops the folder and the extension
        // and keeps only the first letter in upper case.
        SetApplicationTitle(ApplicationTitleFromProgram(QStringLiteral("/opt/MYTOOL.EXE")));
        TBoxRecorder Recorder;
        ShowMessage(QStringLiteral("x"));
        ShowErrorBox(QStringLiteral("y"));
        // The old title is restored before any QCOMPARE, because a failing compare leaves the slot
        // and would otherwise leave "Mytool" for the tests that follow.
        SetApplicationTitle(Before);
        QCOMPARE(Recorder.Boxes.size(), std::size_t(2));
        QCOMPARE(Recorder.Boxes[0].Caption, QStringLiteral("Mytool"));
        QCOMPARE(Recorder.Boxes[1].Caption, QStringLiteral("Mytool"));
    }

    void BoxStandsInTheMiddleOfTheScreen()
    {
        QRect Placed;
        // A bare runner reads the box's geometry at the moment it would run; SetBoxRunner({})
        // afterwards puts the real modal path back.
        SetBoxRunner([&](TMessageDialog& Box) { Placed = Box.frameGeometry(); });
        ShowMessage(QStringLiteral("Готово! Файл a.txt зашифрован"));
        SetBoxRunner({});
        const QPoint Centre = QGuiApplication::primaryScreen()->geometry().center();
        // A Manhattan distance of two pixels allows for rounding when the box or the screen has an
        // odd size.
        QVERIFY2((Placed.center() - Centre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("box centre %1,%2, screen centre %3,%4")
                                .arg(Placed.center().x()).arg(Placed.center().y()).arg(Centre.x()).arg(Centre.y())));
    }

    void LongTextWrapsAtHalfTheScreen_data()
    {
        QTest::addColumn<QString>("Text");
        // Two rows: one can break at blanks, the other has no blank at all, so its lines must
        // break inside a word.
        QTest::newRow("words") << QStringLiteral("Готово! Файл ").repeated(40);
        QTest::newRow("one long name without blanks") << QStringLiteral("/very/long/folder").repeated(40);
    }
    void LongTextWrapsAtHalfTheScreen()
    {
        QFETCH(QString, Text);
        const int Half = QGuiApplication::primaryScreen()->geometry().width() / 2;
        int TextWidth = 0;
        int TextHeight = 0;
        int WrapWidth = 0;
        SetBoxRunner([&](TMessageDialog& Box) {
            TextWidth = Box.TextWidget()->width();
            TextHeight = Box.TextWidget()->height();
            WrapWidth = Box.TextWidget()->WrapWidth();
        });
        ShowMessage(Text);
        SetBoxRunner({});
        // The wrap width is exactly half the screen width, for example 960 on a screen 1920 wide.
        QCOMPARE(WrapWidth, Half);
        QVERIFY2(TextWidth <= Half, qPrintable(QStringLiteral("text %1 wide, half screen %2").arg(TextWidth).arg(Half)));
        // All of the text is there: the lines hold at least its whole width.
        const QFontMetrics Metrics(QApplication::font());
        // Integer division counts only whole lines: a height of 3.5 line spacings gives 3.
        const int Lines = TextHeight / Metrics.lineSpacing();
        QVERIFY2(Lines >= 2, qPrintable(QStringLiteral("%1 line(s)").arg(Lines)));
        // The lines must hold at least nine tenths of the text's width. For text 5000 pixels wide
        // and a half screen of 960, four lines (3840) fail and five (4800) pass the 4500 needed.
        QVERIFY(Lines * Half >= Metrics.horizontalAdvance(Text) * 9 / 10);
    }

    void ShortTextTakesOneLine()
    {
        int TextHeight = 0;
        SetBoxRunner([&](TMessageDialog& Box) { TextHeight = Box.TextWidget()->height(); });
        ShowMessage(QStringLiteral("Готово!"));
        SetBoxRunner({});
        const QFontMetrics Metrics(QApplication::font());
        QVERIFY(TextHeight > 0);
        // A height of one line spacing or more, but under two, means the text did not wrap.
        QVERIFY(TextHeight < 2 * Metrics.lineSpacing());
    }

    // An exception that leaves an event handler is shown in the error box,
    // and the application goes on.
    void ExceptionFromAHandlerReachesTheErrorBox_data()
    {
        QTest::addColumn<int>("Which");
        QTest::addColumn<QString>("Shown");
        // Which picks the exception thrown; Shown is its text with the full stop the error box
        // adds, code 101 being shown as "Disk full."
        QTest::newRow("system exception") << 0 << "TCryptLib: LZH init error.";
        QTest::newRow("input/output error") << 1 << "Disk full.";
        QTest::newRow("failed allocation") << 2 << "Out of memory.";
        QTest::newRow("other standard exception") << 3 << "vector::_M_range_check.";
    }
    void ExceptionFromAHandlerReachesTheErrorBox()
    {
        QFETCH(int, Which);
        QFETCH(QString, Shown);
        // The application object must be a TApplication, since turning an exception that leaves a
        // handler into a box is what the test checks.
        QVERIFY(dynamic_cast<TApplication*>(QCoreApplication::instance()) != nullptr);
        TThrowingObject Target;
        Target.Raise = [Which] {
            switch (Which) {
            case 0:
                throw Exception("TCryptLib: LZH init error");
            case 1:
                throw EInOutError(101);
            case 2:
                throw std::bad_alloc();
            default:
                throw std::out_of_range("vector::_M_range_check");
            }
        };
        TBoxRecorder Recorder;
        QEvent Event(TThrowingObject::Kind);
        // sendEvent delivers at once, so the box is already recorded when it returns.
        QCoreApplication::sendEvent(&Target, &Event);
        QCOMPARE(Recorder.Boxes.size(), std::size_t(1));
        QVERIFY(Recorder.Boxes[0].Kind == TBoxKind::Error);
        QCOMPARE(Recorder.Boxes[0].Text, Shown);
        QCOMPARE(Recorder.Boxes[0].Caption, ApplicationTitle());
    }

    // The real boxes, modal, closed the way a user closes them.
    void RealModalBoxCloses_data()
    {
        QTest::addColumn<bool>("Error");
        QTest::addColumn<int>("Key");
        // A Key of 0 means a mouse click on OK instead of a key press.
        QTest::newRow("message, Enter") << false << int(Qt::Key_Return);
        QTest::newRow("message, Esc") << false << int(Qt::Key_Escape);
        QTest::newRow("message, click on OK") << false << 0;
        QTest::newRow("error, Enter") << true << int(Qt::Key_Return);
        QTest::newRow("error, Esc") << true << int(Qt::Key_Escape);
    }
    void RealModalBoxCloses()
    {
        QFETCH(bool, Error);
        QFETCH(int, Key);
        bool Seen = false;
        TShownBox Shown{};
        bool Modal = false;
        QRect Placed;
        // The watcher is set up before the Show call, because that call blocks in the box's loop
        // until Action closes the box.
        WhenModalBoxShown(
            [&](TMessageDialog* Box) {
                Shown = TBoxRecorder::Describe(*Box);
                Modal = Box->isModal();
                Placed = Box->frameGeometry();
                if (Key != 0)
                    QTest::keyClick(Box, static_cast<Qt::Key>(Key));
                else
                    QTest::mouseClick(Box->OkButton(), Qt::LeftButton);
            },
            &Seen);
        if (Error)
            ShowErrorBox(QStringLiteral("File not found"));
        else
            ShowMessage(QStringLiteral("А файл забыли то указать, который шифровать... Ай-яй-яй..."));
        // Seen stays false only when no modal box appeared within the five seconds.
        QVERIFY(Seen);
        QVERIFY(Modal);
        QCOMPARE(Shown.Caption, ApplicationTitle());
        QCOMPARE(Shown.HasIcon, Error);
        QCOMPARE(Shown.Buttons, QStringList{QStringLiteral("OK")});
        QCOMPARE(Shown.Text, Error ? QStringLiteral("File not found.")
                                   : QStringLiteral("А файл забыли то указать, который шифровать... Ай-яй-яй..."));
        const QPoint Centre = QGuiApplication::primaryScreen()->geometry().center();
        QVERIFY2((Placed.center() - Centre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("box at %1,%2 %3x%4, screen centre %5,%6")
                                .arg(Placed.x()).arg(Placed.y()).arg(Placed.width()).arg(Placed.height())
                                .arg(Centre.x()).arg(Centre.y())));
        // Once the box has closed, no modal widget may be left behind.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
};

std::unique_ptr<QObject> MakeBoxesTest()
{
    // The test runner builds this test object through this factory.
    return std::make_unique<TBoxesTest>();
}

#include "BoxesTest.moc"
