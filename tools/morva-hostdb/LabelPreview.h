#pragma once

#include <iosfwd>
#include <string>

namespace morva::db {
class Connection;
class Query;
}  // namespace morva::db

namespace morva::tool {

// Runs the layout engine on `query`'s parameters and draws every program it produces at the
// station's printer resolution, each to a PNG: `arquivo` for the first, then "-2", "-3" ...
// before its extension. Sends them to `porta` too unless it is empty. Lists, per picture, the
// commands the preview does not draw. Returns the exit code; failures raise MorvaError.
int PreviewLabel(db::Connection& c, db::Query& query, const std::string& layout, double idLayout,
                 const std::string& porta, const std::string& arquivo, std::ostream& out);

// The file of the n-th picture (1-based) of `total`: `arquivo` itself for the first.
std::string ArquivoDaPrevia(const std::string& arquivo, int n);

}  // namespace morva::tool
