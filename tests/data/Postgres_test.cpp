#include "DataTestSupport.h"

#include "data/AppError.h"
#include "data/U_Data.h"
#include "data/postgres/PgDialect.h"
#include "data/postgres/PgEngine.h"
#include "data/postgres/PgSchema.h"
#include "tests/support/RecordingMessageService.h"

#include <QFile>
#include <QProcess>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TEST(PgDialect, StatementsBecomeTheServersOwn) {
    const Pg::NameMap names = {{"custom", "Custom"},
                               {"company", "Company"},
                               {"awokedate", "AwokeDate"},
                               {"isuser", "IsUser"}};
    const Pg::NameSet texts = {"company"};
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"select * from custom where Company=?",
         R"(select * from "Custom" where custdesk_fold("Company") = custdesk_fold($1))"},
        {"update custom set Company='x' where [company] = 'y'",
         R"(update "Custom" set "Company"='x' where custdesk_fold("Company") = custdesk_fold('y'))"},
        {"select * from admin where IsUser=True", R"(select * from admin where "IsUser"=1)"},
        {"select 'custom ? True' from x", "select 'custom ? True' from x"},
        {"datediff('y',Date(),[AwokeDate])=?",
         R"(datediff('y',(CURRENT_DATE::timestamp(0)),"AwokeDate")=$1)"},
        {"select date('2024-01-02')", "select date('2024-01-02')"},
        {"Company like ?", R"(custdesk_fold(("Company")::text) ~ $1)"},
        {"Company not like 'A%'", R"(custdesk_fold(("Company")::text) !~ '^a.*$')"},
        {"lower(Company) like 'x!%' escape '!'",
         R"(custdesk_fold((lower("Company"))::text) ~ '^x\u0025$')"},
        {"[we\"ird]=1", R"("we""ird"=1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pg::translate(c.in, names, texts).sql.toStdString(), c.out) << c.in;
    const Pg::Translated like = Pg::translate("a like ? and b=? and c like ? escape '#'", {});
    EXPECT_EQ(like.paramCount, 3);
    ASSERT_EQ(like.patterns.size(), 2);
    EXPECT_EQ(like.patterns[1].index, 2);
    EXPECT_EQ(like.patterns[1].escape, U'#');
    EXPECT_TRUE(Pg::translate("CREATE TABLE t (a INTEGER)", {}).changesSchema);
    EXPECT_EQ(Pg::translate("Select  * from Custom where a like ?", {}).wholeRowsOf, "Custom");
    for (const char* other : {"select count(*) from Custom", "select * from Custom order by a",
                              "select * from Custom c", "select * from a, b"})
        EXPECT_TRUE(Pg::translate(other, {}).wholeRowsOf.isEmpty()) << other;
    EXPECT_EQ(Pg::likeToRegex("[!A-C]_%[]]Σ").toStdString(), R"(^[^A-Ca-c]..*[\u005d]σ$)");
    EXPECT_THROW(Pg::likeToRegex("ab["), AppError);
}

// Tests that need the server; by hand without CUSTDESK_TEST_PG they are skipped with a note.
class OnServer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (qEnvironmentVariable("CUSTDESK_TEST_PG").isEmpty())
            GTEST_SKIP() << "CUSTDESK_TEST_PG not set: no PostgreSQL server to test against "
                            "(scripts/test.sh starts one)";
        db = std::make_unique<TempDatabase>(TestEngine::Postgres);
    }
    std::unique_ptr<TempDatabase> db;
};

TEST_F(OnServer, KindsSizesKeysAndCaselessUnicodeText) {
    auto rows = db->connection->query({"select * from Custom", {}});
    ASSERT_EQ(rows->columnCount(), 9); // the delivered eight and the owner
    EXPECT_EQ(rows->column(0).name, "CustCode");
    EXPECT_EQ(rows->column(0).kind, FieldKind::AutoInc);
    EXPECT_TRUE(rows->column(0).primaryKey);
    EXPECT_EQ(rows->column(1).kind, FieldKind::Text);
    EXPECT_EQ(rows->column(1).size, 100);
    EXPECT_EQ(rows->column(1).table, "Custom");
    EXPECT_EQ(rows->column(5).kind, FieldKind::Memo);
    EXPECT_EQ(rows->column(6).kind, FieldKind::DateTime);
    auto admin = db->connection->query({"select IsUser, password from admin", {}});
    EXPECT_EQ(admin->column(0).kind, FieldKind::Boolean);
    EXPECT_GE(admin->column(1).size, 100) << "room for a stored password hash";

    for (const char* name : {"Ärger GmbH", "ΟΔΟΣ", "Straße", "ABC公司", "ſtar"})
        db->addCustomer(QString::fromUtf8(name));
    struct Case {
        const char* where;
        const char* value;
        int count;
    } cases[] = {
        {"Company=?", "ärger gmbh", 1}, {"Company=?", "οδος", 1},
        {"Company like ?", "%ÄRG%", 1}, {"Company like ?", "%δοσ", 1},
        {"Company=?", "STRASSE", 0},    {"Company like ?", "[à-æ]%", 1},
        {"Company=?", "ＡＢＣ公司", 0}, {"Company=?", "abc公司", 1},
        {"Company=?", "Star", 1},       {"Company like ?", "%δος", 1},
        {"Company like ?", "S%", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db->count(c.where, {QString::fromUtf8(c.value)}), c.count)
            << c.where << " " << c.value;

    db->connection->execute({"update Custom set tel='1' where Company like 'Ä%'", {}});
    EXPECT_EQ(db->scalar("Select  * from Custom").toLongLong(), 1)
        << "whole rows come in key order also after a change";
}

TEST_F(OnServer, CopyKeepsEveryCellChecksItAndTheKeysGoOn) {
    TempProgram source;
    source.exec("insert into Custom (CustCode, Company, tel, memo2, AddDate) values "
                "(1, '甲 \"公司\"', '', 'tab\there' || char(10) || 'line' || char(13) || '\\x', "
                "'2024-01-02 03:04:05'),"
                "(2, 'O''Brien 😀', NULL, NULL, '2024-02-29 23:59:59.250'),"
                "(7, 'gone', 'x', 'y', NULL);"
                "delete from Custom where CustCode = 7;"
                "insert into T_Schedule (F_User, Awoke, AwokeDate) values ('Admin', 1, "
                "'2030-01-01 00:00:00');");
    openDatabase(source.databasePath()); // migrated, so its version and indexes come along
    auto target = Pg::openPostgresDatabase(db->connString);
    const Pg::CopyReport report = Pg::copyFromSqlite(source.databasePath(), *target);
    EXPECT_THAT(report.tables.join("|").toStdString(), HasSubstr("Custom: 2 行"));
    auto index = target->query(
        {"select indexdef from pg_indexes where indexname = ?", {"t_schedule_awokedate"}});
    ASSERT_TRUE(index->next()) << "the steps already done are not done again here";
    EXPECT_THAT(std::string(index->text(0)), HasSubstr(R"(("AwokeDate"))"));

    auto file = openDatabase(source.databasePath());
    for (const char* sql : {"select * from Custom order by CustCode", "select * from T_Schedule",
                            "select * from T_FieldShow order by ID", "select * from admin"}) {
        Query a("a", file.get()), b("b", db->connection.get());
        a.setCommand({sql, {}});
        b.setCommand({sql, {}});
        a.open();
        b.open();
        ASSERT_EQ(a.recordCount(), b.recordCount()) << sql;
        for (int r = 0; r < a.recordCount(); ++r)
            for (int f = 0; f < a.fieldCount(); ++f)
                EXPECT_EQ(a.value(r, f), b.value(r, f)) << sql << " row " << r << " field " << f;
    }
    Query customers("Qry_Cust", db->connection.get());
    customers.setCommand({"select * from Custom", {}});
    customers.open();
    customers.append({{"Company", "新"}});
    EXPECT_EQ(customers.asInteger("CustCode"), 8) << "after the highest key ever handed out";

    EXPECT_THAT(errorOf([&] { Pg::copyFromSqlite(source.databasePath(), *target); }),
                HasSubstr("--force"));
    EXPECT_EQ(db->count("1=1"), 3) << "a refused copy changes nothing";
    Pg::copyFromSqlite(source.databasePath(), *target, {true});
    EXPECT_EQ(db->count("1=1"), 2);
}

// Another tool wrote values the server refuses: the copy names each customer and field and
// sends nothing; --fix cuts and empties them, saying which, and copies the rest as they are.
TEST_F(OnServer, CopyNamesTheValuesTheServerWouldRefuseAndFixCutsOrEmptiesThem) {
    TempProgram source;
    source.exec("insert into Custom (CustCode, Company, tel, AddDate) values "
                "(3, '" +
                QString(101, u'长') +
                "', 'a', '2024-01-02 03:04:05'),"
                "(4, 'ok', 'b', 'garbage'),"
                "(5, 'also ok', 'c', '2024-02-30 25:61:00'),"
                "(6, '" +
                QString(100, u'满') + "', 'd', '2024-02-29')");
    auto target = Pg::openPostgresDatabase(db->connString);
    db->addCustomer("already there");
    const std::string refused =
        errorOf([&] { Pg::copyFromSqlite(source.databasePath(), *target, {true}); });
    for (const char* part :
         {"3 个值服务器不会接受", "客户（CustCode=3）的 Company 有 101 个字符，服务器上最多 100 个",
          "客户（CustCode=4）的 AddDate 'garbage' 不是可以读懂的日期",
          "客户（CustCode=5）的 AddDate", "--fix"})
        EXPECT_THAT(refused, HasSubstr(part));
    EXPECT_THAT(refused, ::testing::Not(HasSubstr("CustCode=6")));
    EXPECT_EQ(db->count("1=1"), 1) << "the server is as it was";

    const Pg::CopyReport report = Pg::copyFromSqlite(source.databasePath(), *target, {true, true});
    ASSERT_EQ(report.fixes.size(), 3) << report.fixes.join('\n').toStdString();
    EXPECT_THAT(
        report.fixes.join('\n').toStdString(),
        HasSubstr(
            "客户（CustCode=3）的 Company 有 101 个字符，服务器上最多 100 个，截短为 100 个字符"));
    EXPECT_THAT(report.fixes.join('\n').toStdString(),
                HasSubstr("'garbage' 不是可以读懂的日期，已清空"));
    const struct {
        int code;
        QVariant company, addDate;
    } rows[] = {{3, QString(100, u'长'), "2024-01-02 03:04:05"},
                {4, "ok", QVariant()},
                {5, "also ok", QVariant()},
                {6, QString(100, u'满'), "2024-02-29 00:00:00"}};
    // What no check foresaw is still told by its row and field.
    source.exec("update T_FieldShow set Width = 'wide' where ID = 3");
    EXPECT_THAT(errorOf([&] { Pg::copyFromSqlite(source.databasePath(), *target, {true, true}); }),
                HasSubstr("出错的是表 T_FieldShow 的记录（ID=3）的 Width"));
    for (const auto& r : rows) {
        EXPECT_EQ(db->scalar("select Company from Custom where CustCode = ?", {r.code}), r.company);
        EXPECT_EQ(db->scalar("select AddDate from Custom where CustCode = ?", {r.code}).toString(),
                  r.addDate.toString());
    }
}

TEST_F(OnServer, TheNextActionAfterALostConnectionReconnects) {
    db->addCustomer("甲");
    auto dropSession = [&] {
        auto other = db->secondConnection();
        other->query({"select pg_terminate_backend(pid, 10000) from pg_stat_activity where "
                      "datname = current_database() and pid <> pg_backend_pid()",
                      {}});
    };
    dropSession();
    EXPECT_EQ(db->count("1=1"), 1) << "a read is asked again on a new connection";

    Query query("Qry_Cust", db->connection.get());
    query.setCommand({"select * from Custom", {}});
    query.open();
    dropSession();
    query.edit({{"tel", "1"}}); // a save begins its transaction on a new connection
    EXPECT_EQ(db->count("tel='1'"), 1);

    dropSession();
    EXPECT_THAT(errorOf([&] {
                    db->connection->execute({"delete from Custom", {}});
                }),
                HasSubstr("连接已中断"));
    EXPECT_EQ(db->count("1=1"), 1) << "a write is not repeated behind the operator's back";
    db->connection->execute({"delete from Custom", {}});
    EXPECT_EQ(db->count("1=1"), 0);
}

// A server that cannot be reached is named with the engine's reason and offered again; no
// answer sends the workstation to a local file, so DBConn keeps the server's address.
TEST(ServerOutOfReach, IsOfferedAgainAndNeverTradedForALocalFile) {
    const struct {
        const char* uri;
        const char* server; // as the question names it
    } cases[] = {
        {"postgresql://127.0.0.1:1/custdesk?connect_timeout=2", "127.0.0.1:1 上的数据库 custdesk"},
        {"postgresql://u:secret@127.0.0.1:1/shop", "127.0.0.1:1 上的数据库 shop"},
        {"postgresql:///shop2?host=/nonexistent/dir", "/nonexistent/dir 上的数据库 shop2"},
    };
    for (const auto& c : cases) {
        TempProgram program;
        QFile config(program.configPath());
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        const QByteArray written = QByteArray("[Config]\r\nDBConn=") + c.uri + "\r\n";
        config.write(written);
        config.close();
        RecordingMessageService messages;
        messages.answers = {mbRetry, mbRetry, mbCancel};
        auto data = program.connect(messages);
        EXPECT_FALSE(data->DBConnected);
        ASSERT_EQ(messages.shown.size(), 3) << "two retries, then the cancel";
        for (const MessageBoxRequest& box : messages.shown) {
            EXPECT_THAT(box.text.toStdString(), HasSubstr(c.server));
            EXPECT_THAT(box.text.toStdString(), Not(HasSubstr("secret")));
            EXPECT_EQ(box.buttons, mbRetry | mbCancel);
            EXPECT_EQ(box.caption, QStringLiteral("客户管理系统"));
        }
        ASSERT_TRUE(config.open(QIODevice::ReadOnly));
        EXPECT_EQ(config.readAll(), written) << c.uri;
    }
}

// init builds only into a database whose tables hold nothing: operators, layouts or
// activities without customers are data too. --force replaces whatever is there.
TEST_F(OnServer, InitRefusesADatabaseWithRowsInAnyTableUnlessForced) {
    QFile file(CUSTDESK_SCHEMA_SQL);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString schema = QString::fromUtf8(file.readAll());
    auto target = Pg::openPostgresDatabase(db->connString);
    const auto rowsIn = [&](const char* table) {
        auto rows = target->query({QString("select count(*) from ") + table, {}});
        return rows->next() ? rows->toInt64(0) : -1;
    };
    const auto emptyAll = [&] {
        for (const char* table :
             {"Custom", "T_Schedule", "admin", "T_FieldShow", "T_SoftInfo", "T_History", "T_Role"})
            target->execute({QString("delete from ") + table, {}});
    };
    const struct {
        std::function<void()> setup;
        const char* refusedFor; // a table the refusal names; nullptr: init builds
    } cases[] = {
        {[] {}, ""}, // as delivered: operators and layouts, no customers
        {[&] {
             emptyAll();
             target->execute({"insert into T_Schedule (CustName, Subject) values ('x', 'y')", {}});
         },
         "T_Schedule"},
        {emptyAll, nullptr},
    };
    for (const auto& c : cases) {
        c.setup();
        const qint64 before = rowsIn("T_Schedule") + rowsIn("admin");
        if (c.refusedFor) {
            const std::string error = errorOf([&] { Pg::initFromSchema(schema, *target); });
            EXPECT_THAT(error, HasSubstr("--force"));
            EXPECT_THAT(error, HasSubstr(c.refusedFor));
            EXPECT_EQ(rowsIn("T_Schedule") + rowsIn("admin"), before) << "nothing changed";
        } else {
            Pg::initFromSchema(schema, *target);
            EXPECT_GT(rowsIn("admin"), 0) << "the delivered operators";
        }
    }
    target->execute({"insert into Custom (Company) values ('z')", {}});
    Pg::initFromSchema(schema, *target, {true});
    EXPECT_EQ(rowsIn("Custom"), 0) << "--force replaces what was there";
    EXPECT_TRUE(openDatabase(db->connString)->columnsOf("T_Schedule").contains("CustCode"))
        << "the new tables get their upgrades: no version of the old ones is left";
}

} // namespace

namespace {

// Two processes work on the same customers at once. Each edit appends a token to the row's
// details, so an overwritten save would lose a token: every confirmed token must be there,
// and no other.
class TwoWorkstations : public EngineTest {};
RUN_ON_EVERY_ENGINE(TwoWorkstations);

TEST_P(TwoWorkstations, EveryConfirmedSaveStaysAndEveryConflictIsReported) {
    for (int i = 1; i <= 3; ++i)
        db.addCustomer(QString("shared-%1").arg(i));
    QList<QProcess*> stations;
    for (const char* name : {"A", "B"}) {
        auto* p = new QProcess;
        p->start(CUSTDESK_WORKSTATION, {db.connString, name, "60"});
        stations << p;
    }
    QMap<qint64, QSet<QString>> confirmedTokens;
    QSet<qint64> added, deleted;
    int conflicts = 0;
    for (QProcess* p : stations) {
        ASSERT_TRUE(p->waitForFinished(180000));
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        for (const QString& line : QString::fromUtf8(p->readAllStandardOutput()).split('\n')) {
            const QStringList w = line.split(' ');
            if (w[0] == "edit")
                confirmedTokens[w[1].toLongLong()].insert(w[2]);
            else if (w[0] == "add")
                added.insert(w[1].toLongLong());
            else if (w[0] == "delete")
                deleted.insert(w[1].toLongLong());
            else if (w[0] == "conflict")
                ++conflicts;
            else
                EXPECT_TRUE(line.isEmpty()) << line.toStdString();
        }
        delete p;
    }
    Query rows("rows", db.connection.get());
    rows.setCommand({"select * from Custom", {}});
    rows.open();
    QSet<qint64> present;
    for (rows.first(); !rows.eof(); rows.next()) {
        const qint64 code = rows.asInteger("CustCode");
        present.insert(code);
        QSet<QString> tokens;
        for (const QString& t : rows.asString("memo2").split(';', Qt::SkipEmptyParts))
            tokens.insert(t);
        EXPECT_EQ(tokens, confirmedTokens.value(code)) << "customer " << code;
    }
    for (qint64 code : added)
        EXPECT_EQ(present.contains(code), !deleted.contains(code)) << "customer " << code;
    RecordProperty("conflicts", conflicts);
}

} // namespace
