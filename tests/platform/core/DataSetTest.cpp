/*
 * Checks the data set through its cursor, which stands on the first row after rows are appended
 * and decides which row the field reads refer to. Several tests share TwoRows, whose second row
 * has a null date. Misuse raises MorvaError, while reading a field of an empty set just gives
 * null.
 */
#include <gtest/gtest.h>

#include "platform/core/DataSet.h"
#include "platform/core/MorvaError.h"

namespace morva {
namespace {

DataSet TwoRows() {
  DataSet ds({{"ID", FieldKind::Int32}, {"Data_Abate", FieldKind::Date}, {"NOME", FieldKind::Text}});
  ds.AppendRow({Value(1), Value(DateTime::FromDate(2024, 1, 2)), Value("um")});
  ds.AppendRow({Value(2), Value::Null(), Value("dois")});
  return ds;
}

TEST(DataSet, FindsFieldsWithoutRegardToCase) {
  const DataSet ds = TwoRows();
  EXPECT_EQ(ds.FindField("data_abate"), 1);
  EXPECT_EQ(ds.FindField("nome"), 2);
  // FindField answers -1 for a missing name, where FieldIndex throws.
  EXPECT_EQ(ds.FindField("SEQUENCIA"), -1);
  try {
    ds.FieldIndex("SEQUENCIA");
    FAIL();
  } catch (const MorvaError& e) {
    EXPECT_STREQ(e.what(), "Field 'SEQUENCIA' not found");
  }
}

TEST(DataSet, CursorWalksRowsAndStaysOnTheLastAtEnd) {
  DataSet ds = TwoRows();
  EXPECT_FALSE(ds.Eof());
  EXPECT_EQ(ds.FieldValue("ID").ToInt64(), 1);
  EXPECT_EQ(ds.FieldText(1), "02/01/2024");
  ds.Next();
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_TRUE(ds.FieldValue("DATA_ABATE").IsNull());
  EXPECT_EQ(ds.FieldText(1), "");
  // Stepping past row 2 only sets Eof; the current row does not change.
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.FieldValue("NOME").ToText(), "dois");
  ds.First();
  EXPECT_FALSE(ds.Eof());
  EXPECT_EQ(ds.FieldValue("NOME").ToText(), "um");
  // Last sets Eof at once, with no further Next, and First clears it again.
  ds.Last();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.FieldValue("NOME").ToText(), "dois");
}

TEST(DataSet, EmptyDataSetIsAtEndAndReadsNull) {
  DataSet ds({{"ID", FieldKind::Int32}});
  EXPECT_TRUE(ds.Eof());
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_TRUE(ds.FieldValue(0).IsNull());
  // Reading gives null without a row, but a write has nowhere to go.
  EXPECT_THROW(ds.SetFieldValue(0, Value(1)), MorvaError);
}

TEST(DataSet, RejectsRowsOfTheWrongShape) {
  DataSet ds = TwoRows();
  EXPECT_THROW(ds.AppendRow({Value(1)}), MorvaError);
  // The name is new, but the set already has rows, and those hold no value for another field.
  EXPECT_THROW(ds.AddField("X", FieldKind::Text), MorvaError);
  EXPECT_THROW(ds.FieldValue(7), MorvaError);
}

TEST(DataSet, FieldTextByKind) {
  DataSet ds({{"D", FieldKind::Date}, {"T", FieldKind::Time}, {"DT", FieldKind::DateTime}});
  DateTime::Parts p;
  p.year = 2024, p.month = 3, p.day = 4, p.hour = 5, p.minute = 6, p.second = 7;
  const Value at(DateTime::FromParts(p));
  // The same instant goes into each column, so only the field's kind decides which parts are
  // shown.
  ds.AppendRow({at, at, at});
  EXPECT_EQ(ds.FieldText(0), "04/03/2024");
  EXPECT_EQ(ds.FieldText(1), "05:06:07");
  EXPECT_EQ(ds.FieldText(2), "04/03/2024 05:06:07");
}

}  // namespace
}  // namespace morva
