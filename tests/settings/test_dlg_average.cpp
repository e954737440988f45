// The averaging dialog, offscreen: what it shows, its two consistency rules
// and what "Average" and "Cancel" leave in the controller.
#include <memory>
#include <mutex>
#include <vector>

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "CCorvaneControl.h"
#include "CDlgAverage.h"
#include "CNotifyEvent.h"
#include "CPropAnalyzerControl.h"
#include "CPvObserver.h"
#include "CUnattendedUI.h"
#include "QtTestMain.h"
#include "QtText.h"

namespace {

// Texts as the user sees them: "\xB5" is the micro sign.
QString U(const char* win1252)
{
    // Lets the data rows and expectations spell dialog texts as Windows-1252 literals and compare
    // them as QString.
    return ToQString(win1252);
}

// The step requests the controller announces, from any thread.
class StepLog : public CPvObserver
{
public:
    explicit StepLog(CCorvaneControl& control) : CPvObserver(&control) {}
    // Only CEvtTaskSwitch events are recorded; other notifications are ignored. The mutex guards
    // the list because notifications may arrive on another thread while the test thread calls Saw
    // or Count.
    void OnNotify(const CNotifyEvent& event) override
    {
        if (const auto* taskSwitch = dynamic_cast<const CEvtTaskSwitch*>(&event)) {
            std::lock_guard lock(m_Mutex);
            m_Steps.emplace_back(taskSwitch->m_Step, taskSwitch->m_State);
        }
    }
    // Linear scan for one step and state pair among all recorded switches.
    bool Saw(int step, int state)
    {
        std::lock_guard lock(m_Mutex);
        for (const auto& [s, st] : m_Steps)
            if (s == step && st == state)
                return true;
        return false;
    }
    // Counts every recorded task switch of any step, so a count of zero proves that nothing was
    // requested.
    size_t Count()
    {
        std::lock_guard lock(m_Mutex);
        return m_Steps.size();
    }

private:
    std::mutex m_Mutex;
    std::vector<std::pair<int, int>> m_Steps;
};

// Picks the entry as the user does: a new selection in the list.
void Choose(QComboBox* box, const QString& text)
{
    // findText needs an exact match. QVERIFY2 inside this helper returns only from the helper, so
    // the failure is recorded but the calling test carries on.
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(QStringLiteral("no entry ") + text));
    // Qt emits activated only on user interaction, not from setCurrentIndex. Emitting it here
    // makes handlers connected to activated run as they would for a real choice.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

bool SameSettings(const CPropAnalyzer& a, const CPropAnalyzer& b)
{
    // Covers the nine settings the dialog can change. Exact comparison is used, including on
    // doubles, because Cancel must leave the stored values untouched rather than merely close to
    // them.
    return a.GetFPfastAutoAdjust() == b.GetFPfastAutoAdjust() &&
           a.GetFPfastAmplitude() == b.GetFPfastAmplitude() &&
           a.GetFPfastAutoAdjustFactor() == b.GetFPfastAutoAdjustFactor() &&
           a.GetFPfastRiseTimeMin() == b.GetFPfastRiseTimeMin() &&
           a.GetFPfastRiseTimeMax() == b.GetFPfastRiseTimeMax() &&
           a.GetPreFPfastTime() == b.GetPreFPfastTime() && a.GetFPAverageTime() == b.GetFPAverageTime() &&
           a.GetFPmaxSearchEnd() == b.GetFPmaxSearchEnd() && a.GetQTMethod() == b.GetQTMethod();
}

} // namespace

// Q_OBJECT in a .cpp file requires the generated moc file to be included at its end, as the last
// line does.
class TestDlgAverage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CCorvaneControl> MakeControl()
    {
        // m_UI is shared by all test functions, so its messages are cleared before each new
        // controller is made. Otherwise counts of messages would include those of earlier tests.
        m_UI.Messages.clear();
        CControlOptions options;
        options.Playback = false;
        return std::make_unique<CCorvaneControl>(m_UI, options);
    }

    // Collects the messages the dialog would show to the user; the tests read them through
    // Messages.
    CUnattendedUI m_UI;

private slots:
    void defaultsShown()
    {
        auto control = MakeControl();
        CDlgAverage dialog(*control, m_UI);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Average"));
        // Auto Adjust is the default mode, so the factor box is enabled and the fixed amplitude
        // box is not.
        QVERIFY(dialog.AutoAdjustButton()->isChecked());
        QVERIFY(!dialog.FixedButton()->isChecked());
        QCOMPARE(dialog.FactorBox()->currentText(), QStringLiteral("-10"));
        QVERIFY(dialog.FactorBox()->isEnabled());
        QCOMPARE(dialog.AmplitudeBox()->currentText(), U("-60 \xB5V"));
        QVERIFY(!dialog.AmplitudeBox()->isEnabled());
        QCOMPARE(dialog.RiseTimeMinBox()->currentText(), U("100 \xB5s"));
        QCOMPARE(dialog.RiseTimeMaxBox()->currentText(), U("700 \xB5s"));
        QCOMPARE(dialog.PreFPfastTimeBox()->currentText(), QStringLiteral("50 ms"));
        QCOMPARE(dialog.FPAverageTimeBox()->currentText(), QStringLiteral("600 ms"));
        QCOMPARE(dialog.QTMethodBox()->currentText(), QStringLiteral("Slope runs"));
        // The lists as they stand, nothing added for the defaults.
        QCOMPARE(dialog.AmplitudeBox()->count(), 16);
        QCOMPARE(dialog.FactorBox()->count(), 14);
        QCOMPARE(dialog.RiseTimeMinBox()->count(), 10);
        QCOMPARE(dialog.RiseTimeMaxBox()->count(), 10);
        QCOMPARE(dialog.PreFPfastTimeBox()->count(), 14);
        QCOMPARE(dialog.FPAverageTimeBox()->count(), 28);
        // The last of the 28 average entries is 2000 ms.
        QCOMPARE(dialog.FPAverageTimeBox()->itemText(27), QStringLiteral("2000 ms"));
        QVERIFY(dialog.AverageButton()->isDefault());

        // Switching the detection mode moves the enabled threshold box.
        dialog.FixedButton()->click();
        QVERIFY(dialog.FixedButton()->isChecked());
        QVERIFY(!dialog.AutoAdjustButton()->isChecked());
        QVERIFY(dialog.AmplitudeBox()->isEnabled());
        QVERIFY(!dialog.FactorBox()->isEnabled());
        dialog.AutoAdjustButton()->click();
        QVERIFY(!dialog.AmplitudeBox()->isEnabled());
        QVERIFY(dialog.FactorBox()->isEnabled());

        // Setting CORVANE_KEEP_DIALOG saves a screenshot of the dialog to the file it names.
        // Without it, the test never shows the dialog.
        if (qEnvironmentVariableIsSet("CORVANE_KEEP_DIALOG")) {
            dialog.show();
            QVERIFY(dialog.grab().save(qEnvironmentVariable("CORVANE_KEEP_DIALOG")));
        }
    }

    void riseTimePairing_data()
    {
        QTest::addColumn<QString>("startMin");
        QTest::addColumn<QString>("startMax");
        QTest::addColumn<bool>("changeMin");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expectedMin");
        QTest::addColumn<QString>("expectedMax");
        // The rows show the rule: the minimum must stay strictly below the maximum, and when a
        // choice breaks this the other box moves to the entry next to the chosen one. A minimum of
        // 700 µs lifts the maximum to 800 µs. A maximum of 300 µs lowers the minimum to 200 µs. A
        // minimum equal to the maximum, 500 µs, counts as broken and lifts the maximum to 600 µs.
        // A minimum of 1 ms lifts the maximum to 2 ms.
        QTest::newRow("minimum above maximum lifts the maximum")
            << U("100 \xB5s") << U("500 \xB5s") << true << U("700 \xB5s") << U("700 \xB5s") << U("800 \xB5s");
        QTest::newRow("maximum below minimum lowers the minimum")
            << U("500 \xB5s") << U("700 \xB5s") << false << U("300 \xB5s") << U("200 \xB5s")
            << U("300 \xB5s");
        QTest::newRow("minimum equal to maximum")
            << U("100 \xB5s") << U("500 \xB5s") << true << U("500 \xB5s") << U("500 \xB5s") << U("600 \xB5s");
        QTest::newRow("a consistent choice stands")
            << U("100 \xB5s") << U("700 \xB5s") << true << U("600 \xB5s") << U("600 \xB5s") << U("700 \xB5s");
        QTest::newRow("the last minimum against the top of the list")
            << U("100 \xB5s") << U("900 \xB5s") << true << QStringLiteral("1 ms") << QStringLiteral("1 ms")
            << QStringLiteral("2 ms");
    }
    void riseTimePairing()
    {
        QFETCH(QString, startMin);
        QFETCH(QString, startMax);
        QFETCH(bool, changeMin);
        QFETCH(QString, chosen);
        QFETCH(QString, expectedMin);
        QFETCH(QString, expectedMax);
        auto control = MakeControl();
        CDlgAverage dialog(*control, m_UI);
        // The starting pair is set, and then checked to be unchanged, before the choice under
        // test, so any correction seen afterwards comes only from that choice.
        Choose(dialog.RiseTimeMaxBox(), startMax);
        Choose(dialog.RiseTimeMinBox(), startMin);
        QCOMPARE(dialog.RiseTimeMinBox()->currentText(), startMin);
        QCOMPARE(dialog.RiseTimeMaxBox()->currentText(), startMax);
        Choose(changeMin ? dialog.RiseTimeMinBox() : dialog.RiseTimeMaxBox(), chosen);
        QCOMPARE(dialog.RiseTimeMinBox()->currentText(), expectedMin);
        QCOMPARE(dialog.RiseTimeMaxBox()->currentText(), expectedMax);
        // Pairing corrections happen silently; no message is shown.
        QVERIFY(m_UI.Messages.empty());
    }

    void rejectedIntervals_data()
    {
        QTest::addColumn<qint64>("storedAverage");
        QTest::addColumn<QString>("firstPre");
        QTest::addColumn<QString>("firstAverage");
        QTest::addColumn<bool>("changePre");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("expectedPre");
        QTest::addColumn<QString>("expectedAverage");
        QTest::addColumn<QString>("message");
        const QString tooLong =
            QStringLiteral("The selected interval is to long. \nPlease choose a valid interval.");
        const QString tooShort =
            QStringLiteral("The selected interval is to short. \nPlease choose a valid interval.");
        // Times are stored in microseconds, so 600000 is shown as 600 ms. The pre-FPfast interval
        // must be strictly shorter than the average window. A pre interval of 300 ms or 150 ms
        // against a 150 ms average is rejected, and the pre box returns to its previous 50 ms. An
        // average of 250 ms below a 300 ms pre interval returns the average to the stored 600 ms.
        // A stored 1000000 is shown as 1000 ms rather than 1 s and is restored as such.
        QTest::newRow("pre-peak interval beyond a short average")
            << qint64(600000) << QString() << QStringLiteral("150 ms") << true << QStringLiteral("300 ms")
            << QStringLiteral("50 ms") << QStringLiteral("150 ms") << tooLong;
        QTest::newRow("pre-peak interval equal to the average")
            << qint64(600000) << QString() << QStringLiteral("150 ms") << true << QStringLiteral("150 ms")
            << QStringLiteral("50 ms") << QStringLiteral("150 ms") << tooLong;
        QTest::newRow("average below a long pre-peak interval")
            << qint64(600000) << QStringLiteral("300 ms") << QString() << false << QStringLiteral("250 ms")
            << QStringLiteral("300 ms") << QStringLiteral("600 ms") << tooShort;
        QTest::newRow("a stored 1000 ms comes back in milliseconds")
            << qint64(1000000) << QStringLiteral("200 ms") << QString() << false << QStringLiteral("150 ms")
            << QStringLiteral("200 ms") << QStringLiteral("1000 ms") << tooShort;
    }
    void rejectedIntervals()
    {
        QFETCH(qint64, storedAverage);
        QFETCH(QString, firstPre);
        QFETCH(QString, firstAverage);
        QFETCH(bool, changePre);
        QFETCH(QString, chosen);
        QFETCH(QString, expectedPre);
        QFETCH(QString, expectedAverage);
        QFETCH(QString, message);
        auto control = MakeControl();
        CPropAnalyzer analyzer = control->CopyAnalyzer();
        analyzer.SetFPAverageTime(storedAverage);
        // The setting is stored before the dialog is built, so the dialog starts from it.
        control->SetProperty(analyzer);
        CDlgAverage dialog(*control, m_UI);
        if (!firstPre.isEmpty())
            Choose(dialog.PreFPfastTimeBox(), firstPre);
        if (!firstAverage.isEmpty())
            Choose(dialog.FPAverageTimeBox(), firstAverage);
        // The setup choices must be accepted without any message, so the single message counted
        // below comes from the rejected choice.
        QVERIFY(m_UI.Messages.empty());
        Choose(changePre ? dialog.PreFPfastTimeBox() : dialog.FPAverageTimeBox(), chosen);
        QCOMPARE(dialog.PreFPfastTimeBox()->currentText(), expectedPre);
        QCOMPARE(dialog.FPAverageTimeBox()->currentText(), expectedAverage);
        QCOMPARE(m_UI.Messages.size(), size_t(1));
        QCOMPARE(ToQString(m_UI.Messages.front()), message);
    }

    void cancelChangesNothing()
    {
        auto control = MakeControl();
        StepLog log(*control);
        const CPropAnalyzer before = control->CopyAnalyzer();
        // The averaging step's state is taken before the dialog opens, to prove that Cancel leaves
        // it unchanged.
        const int averageState = control->GetStepState(StepAverage);
        {
            // The dialog sits in its own scope and is destroyed before the checks, so anything it
            // did on closing or destruction is also covered.
            CDlgAverage dialog(*control, m_UI);
            dialog.FixedButton()->click();
            Choose(dialog.AmplitudeBox(), U("-200 \xB5V"));
            Choose(dialog.RiseTimeMaxBox(), QStringLiteral("2 ms"));
            Choose(dialog.PreFPfastTimeBox(), QStringLiteral("100 ms"));
            Choose(dialog.FPAverageTimeBox(), QStringLiteral("900 ms"));
            dialog.QTMethodBox()->setCurrentIndex(1);
            dialog.CancelButton()->click();
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        }
        QVERIFY(SameSettings(control->CopyAnalyzer(), before));
        QCOMPARE(control->GetStepState(StepAverage), averageState);
        // No task switch of any step was announced, so Cancel requested no analysis.
        QCOMPARE(log.Count(), size_t(0));
    }

    void averageStoresTheCopyAndRequestsTheStep()
    {
        auto control = MakeControl();
        StepLog log(*control);
        {
            CDlgAverage dialog(*control, m_UI);
            // Fixed is selected, yet the factor is still chosen. The stored −25 below shows that
            // the factor is kept even while its box is disabled.
            dialog.FixedButton()->click();
            Choose(dialog.AmplitudeBox(), U("-120 \xB5V"));
            Choose(dialog.FactorBox(), QStringLiteral("-25"));
            // The maximum goes to 2 ms before the minimum goes to 1 ms, so no pairing correction
            // interferes.
            Choose(dialog.RiseTimeMaxBox(), QStringLiteral("2 ms"));
            Choose(dialog.RiseTimeMinBox(), QStringLiteral("1 ms"));
            Choose(dialog.PreFPfastTimeBox(), QStringLiteral("100 ms"));
            Choose(dialog.FPAverageTimeBox(), QStringLiteral("1200 ms"));
            dialog.QTMethodBox()->setCurrentIndex(dialog.QTMethodBox()->findText(QStringLiteral("Peak fit")));
            dialog.AverageButton()->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            // The analysis is awaited before the dialog goes and before the settings are read, so
            // the stored copy and the step log are complete.
            control->WaitForAnalysis();
        }
        const CPropAnalyzer stored = control->CopyAnalyzer();
        QCOMPARE(stored.GetFPfastAutoAdjust(), false);
        // The amplitude is stored in volts: −120 µV is −0.00012.
        QCOMPARE(stored.GetFPfastAmplitude(), -0.00012);
        QCOMPARE(stored.GetFPfastAutoAdjustFactor(), -25.0);
        QCOMPARE(stored.GetFPfastRiseTimeMin(), qint64(1000));
        QCOMPARE(stored.GetFPfastRiseTimeMax(), qint64(2000));
        QCOMPARE(stored.GetPreFPfastTime(), qint64(100000));
        QCOMPARE(stored.GetFPAverageTime(), qint64(1200000));
        // The search end is the average window less the pre-FPfast interval: 1200000 − 100000 =
        // 1100000 µs.
        QCOMPARE(stored.GetFPmaxSearchEnd(), qint64(1100000));
        QCOMPARE(stored.GetQTMethod(), QTMethodPeakFit);
        // Other messages may appear during the analysis, but none may concern the intervals.
        QVERIFY(m_UI.Messages.empty() || m_UI.Messages.front().find("interval") == std::string::npos);
        // The averaging step was requested.
        QVERIFY(log.Saw(StepAverage, StateOpen));
    }

    void qtMethodShownAndKept_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<QString>("text");
        QTest::newRow("slope runs") << int(QTMethodSlopeRuns) << QStringLiteral("Slope runs");
        QTest::newRow("peak fit") << int(QTMethodPeakFit) << QStringLiteral("Peak fit");
    }
    void qtMethodShownAndKept()
    {
        QFETCH(int, method);
        QFETCH(QString, text);
        auto control = MakeControl();
        CPropAnalyzer analyzer = control->CopyAnalyzer();
        analyzer.SetQTMethod(static_cast<enQTMethod>(method));
        control->SetProperty(analyzer);
        CDlgAverage dialog(*control, m_UI);
        // The stored method is preselected, and accepting without touching the box keeps it.
        QCOMPARE(dialog.QTMethodBox()->currentText(), text);
        dialog.AverageButton()->click();
        control->WaitForAnalysis();
        QCOMPARE(int(control->CopyAnalyzer().GetQTMethod()), method);
    }

    // Values an older or edited settings file may hold, outside every list:
    // shown as they are, and kept exactly when left alone.
    void storedValuesOutsideTheLists()
    {
        auto control = MakeControl();
        CPropAnalyzer analyzer = control->CopyAnalyzer();
        analyzer.SetFPfastAmplitude(-0.000065);
        analyzer.SetFPfastAutoAdjustFactor(-12.5);
        analyzer.SetFPfastRiseTimeMin(150);
        analyzer.SetFPfastRiseTimeMax(650);
        analyzer.SetPreFPfastTime(45000);
        analyzer.SetFPAverageTime(625000);
        control->SetProperty(analyzer);
        {
            CDlgAverage dialog(*control, m_UI);
            QCOMPARE(dialog.AmplitudeBox()->currentText(), U("-65 \xB5V"));
            // The factor −12.5 is shown as −12, yet it is stored as −12.5 below, so values left
            // alone are kept as stored, not parsed back from the box text.
            QCOMPARE(dialog.FactorBox()->currentText(), QStringLiteral("-12"));
            QCOMPARE(dialog.RiseTimeMinBox()->currentText(), U("150 \xB5s"));
            QCOMPARE(dialog.RiseTimeMaxBox()->currentText(), U("650 \xB5s"));
            QCOMPARE(dialog.PreFPfastTimeBox()->currentText(), QStringLiteral("45 ms"));
            QCOMPARE(dialog.FPAverageTimeBox()->currentText(), QStringLiteral("625 ms"));
            // The stored 150 µs is added to the 10 list entries instead of being rounded to one of
            // them.
            QCOMPARE(dialog.RiseTimeMinBox()->count(), 11); // the list and the stored value
            // A rejected interval goes back to the stored entry.
            Choose(dialog.PreFPfastTimeBox(), QStringLiteral("150 ms"));
            // A pre interval of 150 ms leaves the average no longer than the pre interval, so the
            // average is rejected and returns to the added 625 ms entry. It does not return to the
            // nearest list entry.
            Choose(dialog.FPAverageTimeBox(), QStringLiteral("150 ms"));
            QCOMPARE(dialog.FPAverageTimeBox()->currentText(), QStringLiteral("625 ms"));
            QCOMPARE(m_UI.Messages.size(), size_t(1));
            // The pre interval returns to the stored 45 ms, so every value is as stored again
            // before Average is clicked.
            Choose(dialog.PreFPfastTimeBox(), QStringLiteral("45 ms"));
            dialog.AverageButton()->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            control->WaitForAnalysis();
        }
        const CPropAnalyzer stored = control->CopyAnalyzer();
        QCOMPARE(stored.GetFPfastAmplitude(), -0.000065);
        QCOMPARE(stored.GetFPfastAutoAdjustFactor(), -12.5);
        QCOMPARE(stored.GetFPfastRiseTimeMin(), qint64(150));
        QCOMPARE(stored.GetFPfastRiseTimeMax(), qint64(650));
        QCOMPARE(stored.GetPreFPfastTime(), qint64(45000));
        QCOMPARE(stored.GetFPAverageTime(), qint64(625000));
        // 625000 − 45000 = 580000, following the same rule as the 1100000 above.
        QCOMPARE(stored.GetFPmaxSearchEnd(), qint64(580000));
    }

    // The extra entry of a stored rise time has no partner position in the
    // other list: the nearest entry that keeps minimum below maximum is taken.
    void storedRiseTimeOutsideTheListKeepsTheOrder()
    {
        auto control = MakeControl();
        CPropAnalyzer analyzer = control->CopyAnalyzer();
        analyzer.SetFPfastRiseTimeMin(950);
        analyzer.SetFPfastRiseTimeMax(2000);
        control->SetProperty(analyzer);
        CDlgAverage dialog(*control, m_UI);
        QCOMPARE(dialog.RiseTimeMinBox()->currentText(), U("950 \xB5s"));
        Choose(dialog.RiseTimeMaxBox(), U("900 \xB5s"));
        // 950 µs is not below the new maximum of 900 µs, so the minimum moves to 800 µs.
        QCOMPARE(dialog.RiseTimeMinBox()->currentText(), U("800 \xB5s")); // same position
        Choose(dialog.RiseTimeMinBox(), U("950 \xB5s"));
        // The added 950 µs has no partner position in the maximum list, so the nearest maximum
        // above it, 1 ms, is taken.
        QCOMPARE(dialog.RiseTimeMaxBox()->currentText(), QStringLiteral("1 ms"));
        Choose(dialog.RiseTimeMaxBox(), U("200 \xB5s"));
        // A maximum of 200 µs leaves 100 µs as the only minimum below it.
        QCOMPARE(dialog.RiseTimeMinBox()->currentText(), U("100 \xB5s"));
    }

    void followsTheAveragingStep()
    {
        auto control = MakeControl();
        CDlgAverage dialog(*control, m_UI);
        CEvtTaskSwitch start;
        start.m_Step = StepAverage;
        start.m_State = StateStart;
        // The checks follow the call directly, so the dialog updates its controls while it handles
        // the delivered event.
        control->DeliverToObservers(start);
        // While averaging runs, the setting controls are disabled, including the one enabled by
        // the checked mode.
        QVERIFY(!dialog.RiseTimeMinBox()->isEnabled());
        QVERIFY(!dialog.FPAverageTimeBox()->isEnabled());
        QVERIFY(!dialog.AutoAdjustButton()->isEnabled());
        QVERIFY(!dialog.FactorBox()->isEnabled());
        CEvtTaskSwitch other;
        other.m_Step = StepDetect;
        other.m_State = StateRecording;
        // An event of another step does not re-enable the controls.
        control->DeliverToObservers(other);
        QVERIFY(!dialog.RiseTimeMinBox()->isEnabled());
        CEvtTaskSwitch done;
        done.m_Step = StepAverage;
        done.m_State = StateRecording;
        // The averaging step moving on to StateRecording re-enables the controls, and the
        // threshold boxes again follow the checked radio button.
        control->DeliverToObservers(done);
        QVERIFY(dialog.RiseTimeMinBox()->isEnabled());
        QVERIFY(dialog.FPAverageTimeBox()->isEnabled());
        QVERIFY(dialog.FactorBox()->isEnabled());     // "Auto Adjust" is checked
        QVERIFY(!dialog.AmplitudeBox()->isEnabled()); // and "Fixed" is not
    }
};

CORVANE_QTEST_MAIN(TestDlgAverage)
#include "test_dlg_average.moc"
