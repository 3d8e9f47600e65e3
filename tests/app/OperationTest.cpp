// A long operation: the progress dialog, cancel, the window taking no input
// meanwhile, and closing the window while a file is processed. Each case
// uses a file large enough that the operation is still running when the
// progress dialog appears.

#include "WindowFixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

constexpr qsizetype LargeSize = qsizetype(64) << 20;

const QStringList PhaseTexts = {QStringLiteral("Сжатие"), QStringLiteral("Шифрование"), QStringLiteral("Расшифровка"),
                                QStringLiteral("Распаковка"), QStringLiteral("Затирание")};

// What the progress dialog showed when the test acted on it.
struct TProgressSeen {
    bool Shown = false;
    qint64 After = -1;   // milliseconds from the click to the first sight of the dialog
    QString Caption;
    QString Phase;
    int Bar = -1;
    QString CancelText;
    bool Modal = false;
};

// Polls the window while its command runs; once the progress dialog shows
// some progress, records it and runs Action. Stops when the operation ends.
class TProgressWatch {
public:
    TProgressWatch(TForm1& Form, std::function<void(TProgressDialog&)> Action) : FForm(Form), FAction(std::move(Action))
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start(20);
        FClock.start();
    }
    // Runs Early once, at the first poll during the operation (before the
    // progress dialog appears).
    void OnFirstPoll(std::function<void()> Early) { FEarly = std::move(Early); }

    TProgressSeen Seen;
    bool EarlyRan = false;

private:
    void Poll()
    {
        if (!FForm.OperationRunning())
            return;
        if (FEarly && !EarlyRan && !FForm.ProgressDialog()) {
            EarlyRan = true;
            FEarly();
        }
        TProgressDialog* Dialog = FForm.ProgressDialog();
        if (Dialog && FirstSight < 0)
            FirstSight = FClock.elapsed();
        if (Seen.Shown || !Dialog || !Dialog->isVisible() || Dialog->Bar()->value() <= 0)
            return;
        Seen.Shown = true;
        Seen.After = FirstSight;
        Seen.Caption = Dialog->windowTitle();
        Seen.Phase = Dialog->PhaseLabel()->text();
        Seen.Bar = Dialog->Bar()->value();
        Seen.CancelText = Dialog->CancelButton()->text();
        Seen.Modal = Dialog->isModal();
        FAction(*Dialog);
    }

    TForm1& FForm;
    std::function<void(TProgressDialog&)> FAction;
    std::function<void()> FEarly;
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FirstSight = -1;
};

QString Cancelled(const QString& Name)
{
    return QStringLiteral("Отменено. Файл ") + Name + QStringLiteral(" не изменён");
}

} // namespace

class TOperationTest : public QObject {
    Q_OBJECT
private slots:
    void CancelLeavesTheFileByteIdentical()
    {
        TWindowFixture F;
        const QString Name = F.Path(QStringLiteral("large.bin"));
        const QByteArray Plain = PseudoRandomBytes(LargeSize, 11);
        QVERIFY(WriteBytes(Name, Plain));
        F.Fill(Name, QStringLiteral("secret"));
        TProgressWatch Watch(F.Form, [](TProgressDialog& Dialog) {
            QTest::mouseClick(Dialog.CancelButton(), Qt::LeftButton);
        });
        F.Encrypt();
        QVERIFY2(Watch.Seen.Shown, "the progress dialog never showed progress");
        // Not before the delay (the watch starts before the click).
        QVERIFY2(Watch.Seen.After >= TForm1::DefaultProgressDelayMs,
                 qPrintable(QStringLiteral("shown after %1 ms").arg(Watch.Seen.After)));
        QCOMPARE(Watch.Seen.Caption, ApplicationTitle());
        QVERIFY2(PhaseTexts.contains(Watch.Seen.Phase), qPrintable(Watch.Seen.Phase));
        QVERIFY(Watch.Seen.Bar > 0 && Watch.Seen.Bar < 1000);
        QCOMPARE(Watch.Seen.CancelText, QStringLiteral("Отмена"));
        QVERIFY(Watch.Seen.Modal);
        EXPECT_ONE_BOX(F, TBoxKind::Message, Cancelled(Name));
        QVERIFY(ReadBytes(Name) == Plain);
        QCOMPARE(Entries(F.Folder), QStringList{QStringLiteral("large.bin")});
        QVERIFY(F.Form.ProgressDialog() == nullptr);
        QVERIFY(!F.Form.OperationRunning());

        // A cancel does not stick: the next command runs to its end.
        const QString Small = F.Path(QStringLiteral("small.bin"));
        QVERIFY(WriteBytes(Small, "small file"));
        F.Fill(Small, QStringLiteral("secret"));
        F.Encrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Message, QStringLiteral("Готово! Файл ") + Small + QStringLiteral(" зашифрован"));
    }

    void EscInTheProgressDialogCancels()
    {
        TWindowFixture F;
        // The dialog at once, however fast the operation turns out to be.
        F.Form.SetProgressDelay(0);
        const QString Name = F.Path(QStringLiteral("large.bin"));
        const QByteArray Plain = PseudoRandomBytes(LargeSize, 12);
        QVERIFY(WriteBytes(Name, Plain));
        F.Fill(Name, QStringLiteral("secret"));
        TProgressWatch Watch(F.Form, [](TProgressDialog& Dialog) { QTest::keyClick(&Dialog, Qt::Key_Escape); });
        F.Encrypt();
        QVERIFY(Watch.Seen.Shown);
        EXPECT_ONE_BOX(F, TBoxKind::Message, Cancelled(Name));
        QVERIFY(ReadBytes(Name) == Plain);
        QCOMPARE(Entries(F.Folder), QStringList{QStringLiteral("large.bin")});
    }

    void CancelDuringDecryptionLeavesTheEncryptedFile()
    {
        TWindowFixture F;
        const QString Name = F.Path(QStringLiteral("sealed.bin"));
        const QByteArray Plain = PseudoRandomBytes(qsizetype(16) << 20, 15);
        QVERIFY(WriteBytes(Name, Plain));
        F.Fill(Name, QStringLiteral("secret"));
        F.Encrypt();
        EXPECT_ONE_BOX(F, TBoxKind::Message, QStringLiteral("Готово! Файл ") + Name + QStringLiteral(" зашифрован"));
        const QByteArray Cipher = ReadBytes(Name);
        QVERIFY(Cipher != Plain);

        F.Form.SetProgressDelay(0);
        TProgressWatch Watch(F.Form, [](TProgressDialog& Dialog) {
            QTest::mouseClick(Dialog.CancelButton(), Qt::LeftButton);
        });
        F.Decrypt();
        QVERIFY(Watch.Seen.Shown);
        QVERIFY2(Watch.Seen.Phase == QStringLiteral("Расшифровка") || Watch.Seen.Phase == QStringLiteral("Распаковка"),
                 qPrintable(Watch.Seen.Phase));
        EXPECT_ONE_BOX(F, TBoxKind::Message, Cancelled(Name));
        QVERIFY(ReadBytes(Name) == Cipher);
        QCOMPARE(Entries(F.Folder), QStringList{QStringLiteral("sealed.bin")});
    }

    // While the operation runs the window takes no typing, no click and no
    // second command.
    void WindowTakesNoInputWhileRunning()
    {
        TWindowFixture F;
        const QString Name = F.Path(QStringLiteral("large.bin"));
        const QByteArray Plain = PseudoRandomBytes(LargeSize, 13);
        QVERIFY(WriteBytes(Name, Plain));
        F.Fill(Name, QStringLiteral("secret"));
        int DialogRuns = 0;
        TFilenameEdit::SetDialogRunner([&](QFileDialog&) {
            ++DialogRuns;
            return int(QDialog::Rejected);
        });
        TProgressWatch Watch(F.Form, [](TProgressDialog& Dialog) {
            QTest::mouseClick(Dialog.CancelButton(), Qt::LeftButton);
        });
        Watch.OnFirstPoll([&] {
            QTest::keyClicks(F.Form.Edit1, "typed");
            QTest::keyClicks(F.Form.FilenameEdit1, "typed");
            QTest::keyClick(F.Form.FilenameEdit1, Qt::Key_Down, Qt::AltModifier);
            QTest::mouseClick(F.Form.FilenameEdit1->Button(), Qt::LeftButton);
            QTest::mouseClick(F.Form.Button2, Qt::LeftButton);
            QTest::mouseClick(F.Form.Button1, Qt::LeftButton);
        });
        F.Encrypt();
        TFilenameEdit::SetDialogRunner({});
        QVERIFY(Watch.EarlyRan);
        QVERIFY(Watch.Seen.Shown);
        QCOMPARE(DialogRuns, 0);
        QCOMPARE(F.Form.Edit1->text(), QStringLiteral("secret"));
        QCOMPARE(F.Form.FilenameEdit1->text(), Name);
        EXPECT_ONE_BOX(F, TBoxKind::Message, Cancelled(Name));
        QVERIFY(ReadBytes(Name) == Plain);
    }

    // Closing the window stops the operation first and closes the window
    // once the file is whole again.
    void CloseWhileRunningCancelsFirst()
    {
        TWindowFixture F;
        // The dialog at once, however fast the operation turns out to be.
        F.Form.SetProgressDelay(0);
        const QString Name = F.Path(QStringLiteral("large.bin"));
        const QByteArray Plain = PseudoRandomBytes(LargeSize, 14);
        QVERIFY(WriteBytes(Name, Plain));
        F.Fill(Name, QStringLiteral("secret"));
        bool Closed = true;
        bool VisibleAfterClose = false;
        TProgressWatch Watch(F.Form, [&](TProgressDialog&) {
            Closed = F.Form.close();
            VisibleAfterClose = F.Form.isVisible();
        });
        F.Encrypt();
        QVERIFY(Watch.Seen.Shown);
        QVERIFY2(!Closed, "the window closed under a running operation");
        QVERIFY(VisibleAfterClose);
        QTRY_VERIFY(!F.Form.isVisible());
        QVERIFY2(F.Boxes.Boxes.empty(), qPrintable(F.Boxes.Listing()));
        QVERIFY(ReadBytes(Name) == Plain);
        QCOMPARE(Entries(F.Folder), QStringList{QStringLiteral("large.bin")});
    }
};

std::unique_ptr<QObject> MakeOperationTest()
{
    return std::make_unique<TOperationTest>();
}

#include "OperationTest.moc"
