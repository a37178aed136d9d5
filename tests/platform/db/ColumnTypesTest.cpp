#include <gtest/gtest.h>

#include "platform/core/MorvaError.h"
#include "platform/db/ColumnTypes.h"
#include "platform/db/ConnectionParams.h"

namespace morva::db {
namespace {

TEST(ColumnTypes, HostMappingByPrecisionAndScale) {
  struct Case { const char* declared; FieldKind kind; };
  const Case cases[] = {
      {"NUMBER(1)", FieldKind::Int8},       {"NUMBER(2,0)", FieldKind::Int8},
      {"NUMBER(3)", FieldKind::Int16},      {"number(4)", FieldKind::Int16},
      {"NUMBER(5)", FieldKind::Int32},      {"NUMBER(8)", FieldKind::Int32},
      {"NUMBER(9)", FieldKind::Decimal},    {"NUMBER(10)", FieldKind::Decimal},
      {"NUMBER(38)", FieldKind::Decimal},   {"NUMBER", FieldKind::Decimal},
      {"NUMBER(12,2)", FieldKind::Float},   {"NUMBER(4,1)", FieldKind::Float},
      {"NUMERIC(10,0)", FieldKind::Decimal}, {"VARCHAR2(40)", FieldKind::Text},
      {"DATE", FieldKind::DateTime},        {"CLOB", FieldKind::Text},
  };
  for (const Case& c : cases) EXPECT_EQ(KindOfDeclaredType(c.declared), c.kind) << c.declared;
  EXPECT_FALSE(KindOfDeclaredType(""));
}

TEST(ColumnTypes, NamesAsTheHostReportsThem) {
  const std::vector<std::string> quoted{"Data"};
  EXPECT_EQ(HostColumnName("id_lote", quoted), "ID_LOTE");
  EXPECT_EQ(HostColumnName("Data", quoted), "Data");
  EXPECT_EQ(HostColumnName("data", quoted), "DATA");
  std::vector<std::string> names{"X1", "X1", "X2", "X1", "X1_1"};
  MakeUniqueNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"X1", "X1_1", "X2", "X1_2", "X1_1_1"}));
}

TEST(ConnectionParams, ServerNameSelectsTheBackend) {
  std::string target;
  EXPECT_EQ(BackendOf("sqlite:/var/lib/morva/host.db", &target), Backend::Sqlite);
  EXPECT_EQ(target, "/var/lib/morva/host.db");
  EXPECT_EQ(BackendOf("/tmp/demo.db", &target), Backend::Sqlite);
  EXPECT_EQ(target, "/tmp/demo.db");
  EXPECT_EQ(BackendOf("postgresql://frigorifico/host", &target), Backend::Postgres);
  EXPECT_EQ(BackendOf("postgres://x/y"), Backend::Postgres);
  EXPECT_EQ(BackendOf("postgresql://frigorifico/planta.db"), Backend::Postgres);
  for (const char* bad : {"ORCL", "sqlite:", "oracle://x", "", "host.dbx"}) {
    try {
      BackendOf(bad);
      ADD_FAILURE() << bad;
    } catch (const MorvaError& e) {
      EXPECT_NE(std::string(e.what()).find("sqlite:CAMINHO"), std::string::npos);
      EXPECT_NE(std::string(e.what()).find("postgresql://"), std::string::npos);
    }
  }
}

TEST(ConnectionParams, APasswordInTheServerAddressIsRefusedAndNeverShown) {
  struct Case {
    const char* server;
    const char* shown;
  };
  const Case cases[] = {
      {"postgresql://morva:s3cr3t@db.frigorifico/host", "postgresql://morva:***@db.frigorifico/host"},
      {"postgres://morva:s3cr3t@db:5433/host?sslmode=require", "postgres://morva:***@db:5433/host?sslmode=require"},
      {"postgresql://morva:s3cr3t@/host?host=/run/postgresql", "postgresql://morva:***@/host?host=/run/postgresql"},
      {"postgresql://db/host?user=morva&password=s3cr3t&sslmode=require",
       "postgresql://db/host?user=morva&password=***&sslmode=require"},
      {"postgresql://db/host?PassWord=s3cr3t", "postgresql://db/host?PassWord=***"},
      {"postgresql://morva:s3cr3t@db/host?password=s3cr3t", "postgresql://morva:***@db/host?password=***"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ServerForDisplay(c.server), c.shown);
    try {
      BackendOf(c.server);
      ADD_FAILURE() << c.shown;
    } catch (const MorvaError& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
      EXPECT_NE(text.find(c.shown), std::string::npos) << text;
      EXPECT_NE(text.find("PASSWORD="), std::string::npos) << text;
      EXPECT_NE(text.find("--password-file"), std::string::npos) << text;
    }
  }
  // Not a supported form, yet shown without its password either.
  try {
    BackendOf("host=db user=morva password=s3cr3t");
    ADD_FAILURE();
  } catch (const MorvaError& e) {
    EXPECT_NE(std::string(e.what()).find("\"host=db user=morva password=***\""), std::string::npos) << e.what();
  }
  // Addresses without a password are shown as written; a SQLite path may hold ":" and "@".
  for (const char* plain : {"postgresql://morva@db:5433/host", "postgresql:///host?host=/tmp/pg&user=postgres",
                            "postgresql://db/host?passfile=/etc/morva/pgpass", "sqlite:/srv/a:b@c/host.db"}) {
    EXPECT_EQ(ServerForDisplay(plain), plain);
    EXPECT_NO_THROW(BackendOf(plain)) << plain;
  }
}

}  // namespace
}  // namespace morva::db
