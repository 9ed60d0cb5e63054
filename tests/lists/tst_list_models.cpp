// The three lists as item models, without any view: every change keeps the
// model consistent for its views (QAbstractItemModelTester watches each one),
// edits schedule the save and playback does not, and a whole list arrives in
// one reset.
#include "core/Mode.h"
#include "history/HistoryTableModel.h"
#include "modes/price/PriceListModel.h"
#include "modes/text/TextListModel.h"
#include "modes/timer/TaskCells.h"
#include "modes/timer/TaskListModel.h"
#include "modes/timer/TimerFile.h"
#include "music/MusicListModel.h"
#include "settings/DaySetModel.h"
#include "settings/ExceptionDateModel.h"
#include "settings/PlanListModel.h"
#include "settings/PronunciationModel.h"

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QColor>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

QStringList names(const PriceListModel &model)
{
    QStringList out;
    for (const PriceRecord &r : model.records())
        out << (r.isText ? r.text : r.name);
    return out;
}

TaskCells task(const QString &title, int startDelay = 5)
{
    TimerTask t;
    t.isStartTime = false;
    t.timeAfterLastTask = startDelay;
    t.isEndTime = false;
    t.execTimes = 2;
    t.title = title;
    t.content = title + QStringLiteral("的内容");
    return TaskCells::fromTask(t);
}

QStringList titles(const TaskListModel &model)
{
    QStringList out;
    for (const TaskCells &cells : model.tasks())
        out << cells.contentText;
    return out;
}

} // namespace

class ListModelsTest : public QObject
{
    Q_OBJECT

private slots:
    void priceListEditsMovesAndUndo();
    void priceSpeechIndexFollowsItsRow();
    void priceCellsAsAViewSeesThem();
    void textListIdsStayUniqueAndFollowTheirRows();
    void textDeletionTellsEachIdBottomUp();
    void timetableTicksMarksAndMoves();
    void wholeListsArriveInOneReset();
    void musicListMovesAndRemoves_data();
    void musicListMovesAndRemoves();
    void planListRowsAndColumns();
    void calendarDaySetsAndExceptions();
    void pronunciationRowsAsTyped();
    void historyRowsColoursAndFailuresOnly();
};

void ListModelsTest::priceListEditsMovesAndUndo()
{
    PriceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRecords({PriceRecord::textRow(QStringLiteral("欢迎")),
                      PriceRecord::goods("西瓜", "1.98", "一斤"),
                      PriceRecord::goods("哈密瓜", "2.50", "一个"), PriceRecord::textRow("延时5秒")});
    QVERIFY(!model.saveTimer()->isActive()); // a load is no edit

    QVERIFY(model.moveRow(0, +1));
    QCOMPARE(names(model), (QStringList{"西瓜", "欢迎", "哈密瓜", "延时5秒"}));
    QVERIFY(model.saveTimer()->isActive());
    QVERIFY(!model.moveRow(3, +1));
    QVERIFY(!model.moveRow(0, -1));
    QVERIFY(model.moveRow(3, -1));
    QCOMPARE(names(model), (QStringList{"西瓜", "欢迎", "延时5秒", "哈密瓜"}));

    model.setChecked(1, false);
    model.deleteRows({3, 1});
    QCOMPARE(names(model), (QStringList{"西瓜", "延时5秒"}));
    model.deleteRows({0});
    QCOMPARE(names(model), (QStringList{"延时5秒"}));
    QCOMPARE(model.undoDelete(), 0);
    QCOMPARE(names(model), (QStringList{"西瓜", "延时5秒"}));
    QCOMPARE(model.undoDelete(), 3);
    QCOMPARE(names(model), (QStringList{"西瓜", "欢迎", "延时5秒", "哈密瓜"}));
    QVERIFY(!model.at(1).checked); // the tick came back with the row
    QCOMPARE(model.undoDelete(), -1);

    // All rows at once, and back.
    model.deleteRows({0, 1, 2, 3});
    QCOMPARE(model.size(), 0);
    model.undoDelete();
    QCOMPARE(model.size(), 4);

    // A reload starts a new history.
    model.deleteRows({0});
    model.setRecords(model.records());
    QCOMPARE(model.undoDelete(), -1);
}

void ListModelsTest::priceSpeechIndexFollowsItsRow()
{
    PriceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRecords({PriceRecord::goods("a", "1.00", ""), PriceRecord::goods("b", "2.00", ""),
                      PriceRecord::goods("c", "3.00", "")});
    model.saveTimer()->stop();
    model.setSpeechIndex(0, 0x01000005);
    QVERIFY(!model.saveTimer()->isActive()); // reading is no edit
    QCOMPARE(model.index(0, PriceListModel::IndexColumn).data().toString(), QString::number(0x01000005));
    model.moveRow(0, +1);
    model.moveRow(1, +1);
    QCOMPARE(model.rowOfSpeech(0x01000005), 2);
    // An index belongs to the row that issued it last.
    model.setSpeechIndex(0, 0x01000005);
    QCOMPARE(model.rowOfSpeech(0x01000005), 0);
    QVERIFY(!model.index(2, PriceListModel::IndexColumn).data().isValid());
    model.deleteRows({0});
    QCOMPARE(model.rowOfSpeech(0x01000005), -1);
}

void ListModelsTest::priceCellsAsAViewSeesThem()
{
    PriceListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setRecords(
        {PriceRecord::textRow("欢迎"), PriceRecord::goods("西瓜", "1.98", "一斤"), PriceRecord{}});
    const auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
        return model.index(row, column).data(role);
    };
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("物品名称"));
    QCOMPARE(cell(0, 1).toString(), QStringLiteral("欢迎"));
    QVERIFY(!cell(0, 2).isValid());
    QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsEditable));
    QVERIFY(model.flags(model.index(1, 2)) & Qt::ItemIsEditable);
    QVERIFY(model.flags(model.index(1, 0)) & Qt::ItemIsUserCheckable);
    QCOMPARE(cell(1, 0, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // A goods row whose name was never typed has no name at all.
    QVERIFY(!cell(2, 1).isValid());

    model.saveTimer()->stop();
    QVERIFY(model.setData(model.index(1, 1), QStringLiteral("冬瓜")));
    QVERIFY(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(model.at(1).name, QStringLiteral("冬瓜"));
    QVERIFY(!model.at(1).checked);
    QVERIFY(model.saveTimer()->isActive());
    QCOMPARE(model.saveTimer()->interval(), PriceListModel::kSaveDelayMs);
    // While an editor holds the save, an edit elsewhere does not release it.
    model.holdSave();
    QVERIFY(model.setData(model.index(1, 3), QStringLiteral("一个")));
    QVERIFY(model.saveHeld());
    // A text row has no price to set.
    QVERIFY(!model.setData(model.index(0, 2), QStringLiteral("1.00")));
}

void ListModelsTest::textListIdsStayUniqueAndFollowTheirRows()
{
    TextListModel model(Modes::indexBase(Mode::Text));
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setTexts({"a", "延时5秒", "c"});
    const int base = Modes::indexBase(Mode::Text);
    QCOMPARE(model.id(0), base);
    QVERIFY(model.index(1).data(TextListModel::IsPauseRole).toBool());
    QVERIFY(!model.index(0).data(TextListModel::IsPauseRole).toBool());
    const int idOfA = model.id(0);
    model.moveRow(0, +1);
    QCOMPARE(model.rowOfId(idOfA), 1);
    model.deleteRows({1});
    QCOMPARE(model.rowOfId(idOfA), -1);
    model.undoDelete();
    // A row put back is a new row to the worker.
    QCOMPARE(model.texts(), (QStringList{"延时5秒", "a", "c"}));
    QVERIFY(model.id(1) != idOfA);
    QSet<int> ids;
    for (int row = 0; row < model.size(); ++row)
        ids << model.id(row);
    QCOMPARE(ids.size(), 3);

    // An edited row keeps the kind it was made as.
    model.setText(2, QStringLiteral("延时2分"));
    QCOMPARE(model.text(2), QStringLiteral("延时2分"));
    QVERIFY(!model.index(2).data(TextListModel::IsPauseRole).toBool());
    QVERIFY(!(model.flags(model.index(0)) & Qt::ItemIsEditable)); // edited in a dialog
}

void ListModelsTest::textDeletionTellsEachIdBottomUp()
{
    TextListModel model(0);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setTexts({"a", "b", "c", "d"});
    QList<int> told;
    connect(&model, &TextListModel::rowLeaving, this, [&](int id) { told << id; });
    model.deleteRows({2, 1, 2, 9});
    QCOMPARE(told, (QList<int>{2, 1}));
    QCOMPARE(model.texts(), (QStringList{"a", "d"}));
    told.clear();
    model.deleteRows({0, 1});
    QCOMPARE(told, (QList<int>{3, 0}));
    QCOMPARE(model.size(), 0);
    // Ids freed by the deletion are free again after a wrap; a fresh one is
    // never a live row's.
    model.setTexts({"x"});
    QVERIFY(model.takeId() != model.id(0));
}

void ListModelsTest::timetableTicksMarksAndMoves()
{
    TaskListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setTasks({task("一"), task("二"), task("三")});
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.index(1, 2).data().toString(), QStringLiteral("二"));
    QCOMPARE(model.index(1, 1).data(Qt::UserRole).toInt(), 5);
    QCOMPARE(model.index(1, 3).data(Qt::UserRole).toInt(), 20000);
    QVERIFY(!model.saveTimer()->isActive());

    QSignalSpy ticks(&model, &TaskListModel::taskEnabledChanged);
    model.switchTaskOff(1);
    model.switchTaskOff(1); // no change, no signal
    QCOMPARE(ticks.count(), 1);
    QVERIFY(!model.isTaskEnabled(1));
    model.showMissedTask(1);
    QCOMPARE(model.index(1, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("已错过"));
    QVERIFY(model.index(1, 1).data(TaskListModel::kMissedRole).toBool());
    QCOMPARE(model.missedRows(), QList<int>{1});
    model.setEndData(0, 20001);

    // The row moves with its tick, mark and plays.
    QVERIFY(model.swapRows(1, 0));
    QCOMPARE(titles(model), (QStringList{"二", "一", "三"}));
    QVERIFY(!model.isTaskEnabled(0));
    QVERIFY(model.isMarkedMissed(0));
    QCOMPARE(model.taskCells(1).finishedPlays(), 1);
    QVERIFY(model.saveTimer()->isActive());
    QVERIFY(!model.swapRows(0, 2));

    // A new day arms every task again.
    for (int row = 0; row < model.rowCount(); ++row)
        model.rearmTask(row);
    QVERIFY(model.isTaskEnabled(0));
    QCOMPARE(model.missedRows(), QList<int>{});
    QCOMPARE(model.taskCells(1).finishedPlays(), 0);
    QCOMPARE(ticks.count(), 2);

    model.switchTaskOff(2);
    model.deleteRows({2, 0});
    QCOMPARE(titles(model), QStringList{"一"});
    QCOMPARE(model.undoDelete(), (QList<int>{0, 2}));
    QCOMPARE(titles(model), (QStringList{"二", "一", "三"}));
    QVERIFY(!model.isTaskEnabled(2));
    QCOMPARE(model.tasks().size(), 3);
}

void ListModelsTest::wholeListsArriveInOneReset()
{
    constexpr int kRows = 20000;
    PriceListModel prices;
    TextListModel texts(0);
    TaskListModel tasks;
    QList<PriceRecord> priceRows;
    QStringList textRows;
    QList<TaskCells> taskRows;
    for (int i = 0; i < kRows; ++i) {
        priceRows << PriceRecord::goods(QString::number(i), "1.00", "一斤");
        textRows << QString::number(i);
        taskRows << task(QString::number(i));
    }
    QSignalSpy priceResets(&prices, &QAbstractItemModel::modelReset);
    QSignalSpy priceInserts(&prices, &QAbstractItemModel::rowsInserted);
    QSignalSpy textResets(&texts, &QAbstractItemModel::modelReset);
    QSignalSpy textInserts(&texts, &QAbstractItemModel::rowsInserted);
    QSignalSpy taskResets(&tasks, &QAbstractItemModel::modelReset);
    QSignalSpy taskInserts(&tasks, &QAbstractItemModel::rowsInserted);
    prices.setRecords(priceRows);
    texts.setTexts(textRows);
    tasks.setTasks(taskRows);
    QCOMPARE(priceResets.count() + textResets.count() + taskResets.count(), 3);
    QCOMPARE(priceInserts.count() + textInserts.count() + taskInserts.count(), 0);
    QCOMPARE(prices.size(), kRows);
    QCOMPARE(texts.rowOfId(texts.id(kRows - 1)), kRows - 1);
    QCOMPARE(tasks.rowCount(), kRows);
}

void ListModelsTest::musicListMovesAndRemoves_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("done");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("up") << "up" << 1 << true << QStringList{"b", "a", "c"};
    QTest::newRow("first up") << "up" << 0 << false << QStringList{"a", "b", "c"};
    QTest::newRow("down") << "down" << 1 << true << QStringList{"a", "c", "b"};
    QTest::newRow("down from the top") << "down" << 0 << true << QStringList{"b", "a", "c"};
    QTest::newRow("last down") << "down" << 2 << false << QStringList{"a", "b", "c"};
    QTest::newRow("no row down") << "down" << -1 << false << QStringList{"a", "b", "c"};
    QTest::newRow("remove middle") << "remove" << 1 << true << QStringList{"a", "c"};
    QTest::newRow("remove past the end") << "remove" << 3 << false << QStringList{"a", "b", "c"};
    QTest::newRow("remove no row") << "remove" << -1 << false << QStringList{"a", "b", "c"};
}

void ListModelsTest::musicListMovesAndRemoves()
{
    QFETCH(QString, action);
    QFETCH(int, row);
    QFETCH(bool, done);
    QFETCH(QStringList, expected);
    MusicListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setTracks({{"a", "响度未测"}, {"b", "无法播放"}});
    model.appendTrack({"c", "找不到文件"});
    QCOMPARE(resets.size(), 1);
    QCOMPARE(model.rowCount(), 3);
    // The text is the path the settings keep; the loudness and the tool tip tell the rest.
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("b"));
    QCOMPARE(model.index(1, 0).data(MusicListModel::LoudnessRole).toString(), QStringLiteral("无法播放"));
    QCOMPARE(model.index(2, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("c\n找不到文件"));
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));

    const bool result =
        action == "remove" ? model.removeTrack(row) : model.moveTrack(row, action == "up" ? -1 : +1);
    QCOMPARE(result, done);
    QCOMPARE(model.paths(), expected);
    // Each row keeps its own loudness wherever it went.
    const int b = int(expected.indexOf("b"));
    if (b >= 0)
        QCOMPARE(model.index(b, 0).data(MusicListModel::LoudnessRole).toString(), QStringLiteral("无法播放"));
}

void ListModelsTest::planListRowsAndColumns()
{
    PlanListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const QList<PlanStore::Entry> plans{{"平日", "报价模式"}, {"周末", "定时模式"}, {"平日", "文字模式"}};
    model.setPlans(plans);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(model.plans(), plans);
    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c)
        headers << model.headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"预案名", "类型", "应用", "删除"}));
    QCOMPARE(model.index(1, PlanListModel::NameColumn).data().toString(), QStringLiteral("周末"));
    QCOMPARE(model.index(1, PlanListModel::TypeColumn).data().toString(), QStringLiteral("定时模式"));
    // The button columns hold no value; the dialog puts its buttons there.
    QVERIFY(!model.index(1, PlanListModel::ApplyColumn).data().isValid());
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));

    // A name is found at its first row, whatever the type.
    QCOMPARE(model.rowOfName("平日"), 0);
    QCOMPARE(model.rowOfName("节日"), -1);
    QVERIFY(!model.removePlan(-1));
    QVERIFY(!model.removePlan(3));
    QVERIFY(model.removePlan(0));
    QCOMPARE(model.rowOfName("平日"), 1);
    model.appendPlan({"节日", "文字模式"});
    QCOMPARE(model.plans(),
             (QList<PlanStore::Entry>{{"周末", "定时模式"}, {"平日", "文字模式"}, {"节日", "文字模式"}}));
    QCOMPARE(resets.size(), 1);
}

void ListModelsTest::calendarDaySetsAndExceptions()
{
    DaySetModel sets;
    QAbstractItemModelTester setsTester(&sets, QAbstractItemModelTester::FailureReportingMode::QtTest);
    sets.setDaySets({{" 周末 ", {"", "周末报价", ""}}, {"", {}}, {"周末", {"平日文字", "", ""}}});
    QStringList headers;
    for (int c = 0; c < sets.columnCount(); ++c)
        headers << sets.headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"方案名", "文字模式", "报价模式", "定时模式"}));
    // A name is offered once, trimmed; an empty one is not offered.
    QCOMPARE(sets.names(), QStringList{"周末"});
    QCOMPARE(sets.index(0, DaySetModel::planColumn(Mode::Price)).data().toString(),
             QStringLiteral("周末报价"));
    QSignalSpy changed(&sets, &QAbstractItemModel::dataChanged);
    QVERIFY(sets.setData(sets.index(1, DaySetModel::NameColumn), "店庆"));
    QVERIFY(sets.setData(sets.index(1, DaySetModel::planColumn(Mode::Timer)), "周末定时"));
    QVERIFY(sets.setData(sets.index(1, DaySetModel::planColumn(Mode::Timer)), "周末定时")); // no change
    QCOMPARE(changed.size(), 2);
    QCOMPARE(sets.names(), (QStringList{"周末", "店庆"}));
    QCOMPARE(sets.daySets().at(0).name, QStringLiteral("周末")); // stored trimmed
    QCOMPARE(sets.daySets().at(1), (DayCalendar::DaySet{"店庆", {"", "", "周末定时"}}));
    QVERIFY(sets.removeDaySet(0));
    QVERIFY(!sets.removeDaySet(5));
    sets.appendDaySet({});
    QCOMPARE(sets.rowCount(), 3);
    QVERIFY(sets.flags(sets.index(0, 0)) & Qt::ItemIsEditable);

    ExceptionDateModel dates;
    QAbstractItemModelTester datesTester(&dates, QAbstractItemModelTester::FailureReportingMode::QtTest);
    dates.setExceptions({{QDate(2025, 12, 20), QDate(2025, 12, 22), "周末", " 店庆 "}});
    headers.clear();
    for (int c = 0; c < dates.columnCount(); ++c)
        headers << dates.headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"开始日期", "结束日期", "日程方案", "说明"}));
    QCOMPARE(dates.index(0, ExceptionDateModel::FromColumn).data().toString(), QStringLiteral("2025-12-20"));
    QCOMPARE(dates.index(0, ExceptionDateModel::ToColumn).data(Qt::EditRole).toDate(), QDate(2025, 12, 22));
    // A date box never gives an invalid date; a value that is none is refused.
    QVERIFY(!dates.setData(dates.index(0, ExceptionDateModel::FromColumn), QDate()));
    QVERIFY(dates.setData(dates.index(0, ExceptionDateModel::FromColumn), QDate(2025, 12, 21)));
    QVERIFY(dates.setData(dates.index(0, ExceptionDateModel::SetColumn), QString()));
    dates.appendException({QDate(2026, 1, 1), QDate(2026, 1, 1), "", ""});
    QCOMPARE(dates.exceptions(),
             (QList<DayCalendar::Exception>{{QDate(2025, 12, 21), QDate(2025, 12, 22), "", "店庆"},
                                            {QDate(2026, 1, 1), QDate(2026, 1, 1), "", ""}}));
    QVERIFY(dates.removeException(0));
    QVERIFY(!dates.removeException(1));
    QCOMPARE(dates.rowCount(), 1);
}

void ListModelsTest::pronunciationRowsAsTyped()
{
    PronunciationModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setEntries({{"乐购", "le4 gou4"}});
    QCOMPARE(resets.size(), 1);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("词语"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("读音"));
    QCOMPARE(model.appendRow(), 1);
    // A fresh row is empty and editable in both cells.
    QCOMPARE(model.index(1, 0).data().toString(), QString());
    QVERIFY(model.flags(model.index(1, 1)) & Qt::ItemIsEditable);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QVERIFY(model.setData(model.index(1, PronunciationModel::WordColumn), " 重庆 "));
    QVERIFY(model.setData(model.index(1, PronunciationModel::ReadingColumn), "chong2 qing4"));
    QVERIFY(model.setData(model.index(1, PronunciationModel::ReadingColumn), "chong2 qing4"));
    QCOMPARE(changed.size(), 2);
    // Kept as typed, read trimmed.
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral(" 重庆 "));
    QCOMPARE(model.word(1), QStringLiteral("重庆"));
    QVERIFY(!model.setData(model.index(1, 0), "x", Qt::CheckStateRole));
    QVERIFY(!model.removeEntry(2));
    QVERIFY(model.removeEntry(0));
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.reading(0), QStringLiteral("chong2 qing4"));
}

void ListModelsTest::historyRowsColoursAndFailuresOnly()
{
    HistoryTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const auto record = [](int second, PlayRecord::Result result, const QString &reason) {
        PlayRecord r;
        r.start = QDateTime(QDate(2026, 5, 1), QTime(8, 0, second));
        r.durationMs = 2300;
        r.tab = QStringLiteral("报价");
        r.text = QStringLiteral("西瓜一块九毛八");
        r.voice = QStringLiteral("xf_xiaoyan");
        r.result = result;
        r.reason = reason;
        return r;
    };
    const QList<PlayRecord> day{record(0, PlayRecord::Result::Done, {}),
                                record(5, PlayRecord::Result::Failed, "云端语音失败"),
                                record(9, PlayRecord::Result::StandIn, "由本机代播")};
    model.setRecords(day);
    QCOMPARE(resets.size(), 1);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 7);
    QCOMPARE(model.headerData(HistoryTableModel::DurationColumn, Qt::Horizontal).toString(),
             QStringLiteral("时长（秒）"));
    QCOMPARE(model.index(1, HistoryTableModel::StartColumn).data().toString(), QStringLiteral("08:00:05"));
    QCOMPARE(model.index(1, HistoryTableModel::DurationColumn).data().toString(), QStringLiteral("2.3"));
    QCOMPARE(model.index(1, HistoryTableModel::ResultColumn).data().toString(), QStringLiteral("失败"));
    // The text and the reason carry tool tips; the short cells none.
    QCOMPARE(model.index(1, HistoryTableModel::ReasonColumn).data(Qt::ToolTipRole).toString(),
             QStringLiteral("云端语音失败"));
    QCOMPARE(model.index(0, HistoryTableModel::TextColumn).data(Qt::ToolTipRole).toString(),
             QStringLiteral("西瓜一块九毛八"));
    QVERIFY(!model.index(0, HistoryTableModel::TabColumn).data(Qt::ToolTipRole).isValid());
    QVERIFY(!model.index(0, 0).data(Qt::ForegroundRole).isValid());
    QCOMPARE(model.index(1, 3).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::red));
    QCOMPARE(model.index(2, 6).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0xC0, 0x60, 0x00));
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));

    model.setRecords(day, true);
    QCOMPARE(resets.size(), 2);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, HistoryTableModel::StartColumn).data().toString(), QStringLiteral("08:00:05"));
    QCOMPARE(model.records().size(), 3); // the day stays whole
    model.setRecords({}, true);
    QCOMPARE(model.rowCount(), 0);
}

QTEST_GUILESS_MAIN(ListModelsTest)
#include "tst_list_models.moc"
