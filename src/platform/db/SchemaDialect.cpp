/*
 * Answers questions about schema and routine names by linear, case-blind searches of the dialect's
 * own lists, where a name not listed gives false.
 */
#include "platform/db/SchemaDialect.h"

#include "platform/core/Texto.h"

namespace morva::db {

namespace {

// Whether `names` holds `name`, in any case.
bool Lists(const std::vector<std::string>& names, std::string_view name) {
  for (const std::string& n : names)
    if (SameText(n, name)) return true;
  return false;
}

}  // namespace

bool SchemaDialect::IsSchema(std::string_view name) const { return Lists(schemas, name); }

bool SchemaDialect::IsSchemaRoutine(std::string_view schema, std::string_view name) const {
  // Entries are whole dotted names, so the same routine under another schema does not match.
  return Lists(schemaRoutines, std::string(schema) + "." + std::string(name));
}

bool SchemaDialect::IsAutonomousRoutine(std::string_view dottedName) const {
  return Lists(autonomousRoutines, dottedName);
}

bool SchemaDialect::IsRelaxedRoutine(std::string_view dottedName) const { return Lists(relaxedRoutines, dottedName); }

bool SchemaDialect::IsReadingRoutine(std::string_view dottedName) const {
  std::string name(dottedName);  // as `routines` spells it: SCHEMA__PACKAGE__ROUTINE
  // Each dot becomes two underscores and the search resumes past them: A.B.C turns into A__B.C,
  // then A__B__C.
  for (size_t at = 0; (at = name.find('.', at)) != std::string::npos; at += 2) name.replace(at, 1, "__");
  for (const SqlRoutine& r : routines)
    if (SameText(r.name, name)) return r.effect == FunctionEffect::Reads;
  return false;
}

const std::shared_ptr<const SchemaDialect>& PlainSchemaDialect() {
  // Built once, on first use, even when threads race here.
  static const std::shared_ptr<const SchemaDialect> plain = std::make_shared<SchemaDialect>();
  return plain;
}

}  // namespace morva::db
