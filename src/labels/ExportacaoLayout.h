#pragma once

#include <string>

#include "platform/core/DataSet.h"

namespace morva::db {
class Connection;
class Query;
}  // namespace morva::db

namespace morva::labels {

// Appends to `statement` the column expression of the current field row of Q_Campos, given the
// result columns of the layout's query: a constant, a number, a date or a text padded to its
// width, aliased X + the record's order; fields of other types add nothing. Raises MorvaError
// "Field 'NAME' not found" for a field naming no column, and the database's "invalid
// identifier" for one whose letters differ from the column's in case.
void MontaColunaLayout(std::string& statement, const DataSet& campos, const DataSet& colunasSql);

// The whole export: composes the statement over the layout's SQL (the query's text, with its
// bound parameters), runs it, and writes each record of each row as one trimmed line to the
// port in line mode; closes the port and records the layout's use also when writing fails.
void ExportaLayoutTexto(db::Connection& connection, db::Query& qSql, double idLayout, const std::string& porta);

// The group of a result column: its name up to its first underscore.
std::string GrupoColuna(const std::string& nome);

}  // namespace morva::labels
