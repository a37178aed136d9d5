/*
 * Fills an empty host database with an invented slaughter plant, repeatable for a given seed and
 * set of options. The two load functions check the options, open the transaction, hand the
 * connection to a Plant and commit once its Run returns. Run writes the reference tables first,
 * then walks the days from oldest to newest; each day builds linked orders, receptions, lots,
 * documents and records in memory, and the inserters are flushed in foreign key order. The id
 * counters, the random generator and the summary are shared by all days and both companies, so
 * changing the order of the calls changes the data.
 */
#include "hostdb/DemoPlant.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "hostdb/BatchInserter.h"
#include "hostdb/HostDatabase.h"
#include "platform/core/MorvaError.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"

namespace morva::hostdb {
namespace {

using db::Connection;

// SplitMix64: small, fast and the same on every platform for a given seed.
class Rng {
 public:
  // The seed is the whole starting state: two generators given the same one return the same
  // series.
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint64_t Next() {
    // The state moves by a fixed odd step, so it takes 2^64 different values before one repeats;
    // the lines below only scramble a copy of it and leave s_ alone.
    uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Both ends are included: Int(1, 6) adds a remainder of 0 to 5 to 1. hi must not be below lo;
  // with hi = lo - 1 the divisor would be zero.
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
  // The shift leaves 53 bits, as many as a double holds exactly, and the divisor is 2^53, so the
  // quotient lies in [0, 1). Chance(0) is therefore never true and Chance(1) always is.
  bool Chance(double p) { return static_cast<double>(Next() >> 11) / 9007199254740992.0 < p; }
  // The vector must not be empty, since its size is the divisor. The result refers into the vector
  // and lives only as long as it does. An element listed twice is twice as likely.
  template <typename T>
  const T& Pick(const std::vector<T>& v) { return v[Next() % v.size()]; }

 private:
  uint64_t s_;
};

// One-letter wrappers keep the long row lists readable. They also fix the type before a Value is
// built: an int is widened to 64 bits and a literal becomes a std::string.
Value N(int64_t v) { return Value(v); }
Value T(const std::string& v) { return Value(v); }
Value D(const DateTime& d) { return Value(d); }

// The stations that registered the history, and when: the shift starts at 07:00 and each
// company's half of the day is spread evenly over eight hours, whole seconds.
const char* const kEstacoesDemo[] = {"LINHA-01", "LINHA-02", "LINHA-03"};
// With 200 animals a day each company has 100, one every 288 seconds: sequence 1 falls at
// 07:00:00, 2 at 07:04:48 and 100 at 14:55:12. Multiplying before dividing keeps the rounding from
// adding up along the day. With an odd total the first company has one animal more, which lands at
// 15:00:00.
DateTime HoraDoAbate(const DateTime& dia, int64_t sequencia, int animaisPorDia) {
  const int porEmpresa = std::max(1, animaisPorDia / 2);
  const int64_t segundos = 7 * 3600 + (sequencia - 1) * (8 * 3600) / porEmpresa;
  return DateTime(dia.DateOnly().Days() + static_cast<double>(segundos) / 86400.0);
}
// A record of the demo day registered before the demo starts: on the day of `agora`, never
// later than it (the pace chart and the last records would show the future), the last ones a
// second apart (`antes`: how many come after it, itself included), never before the day began.
DateTime JaRegistrado(const DateTime& hora, const DateTime& dia, const DateTime& agora, int antes) {
  if (agora.DateOnly() != dia.DateOnly()) return hora;  // a day already past, or one to come
  // For three records planned at 07:00:00, 07:04:48 and 07:09:36 and a clock at 07:05:00, the
  // limits are 07:04:57, 07:04:58 and 07:04:59. The first two keep their own time and the third is
  // pulled back to 07:04:59, so the order holds.
  const double limite = std::floor((agora.Days() - dia.DateOnly().Days()) * 86400.0) - antes;
  // Rounded, not floored: a time stored as a fraction of a day can come back a hair below its
  // whole second.
  const double proprio = std::round((hora.Days() - dia.DateOnly().Days()) * 86400.0);
  // In the first seconds after midnight the limit can be negative; the records then share second
  // zero of the day.
  const double segundos = std::max(0.0, std::min(proprio, limite));
  return DateTime(dia.DateOnly().Days() + segundos / 86400.0);
}
const Value kNull = Value::Null();

// Takes negative counts as well, which is how the history and the birth dates are reached.
DateTime AddDays(const DateTime& d, double days) { return DateTime(d.Days() + days); }

// Only lengthens: Pad(7, 3) is "007", but Pad(1234, 3) stays "1234". Callers that need a fixed
// width must bound the number first, usually with a modulo. Negative numbers are not expected, as
// the zeros would go before the sign.
std::string Pad(int64_t v, int width) {
  std::string s = std::to_string(v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

// Species (genders of the screen) and what they weigh on the plant.
enum Especie { kBoi = 1, kTouro, kNovilho, kVaca, kNovilha, kBubalino };
// What a document needs to know about its species. The texts are literals, so documents can keep
// the sexo pointer without owning it.
struct EspecieInfo {
  int id;
  const char* descricao;
  const char* sexo;
  int genero;
  // Ages in months, both ends included in the draw.
  int mesesMin, mesesMax;
};
// The entries must stay in the order of the enum, because documents find theirs at
// kEspecies[especie - 1]. The genero numbers are the GENERO ids that Reference inserts.
const EspecieInfo kEspecies[] = {{kBoi, "Boi", "M", 1, 24, 48},         {kTouro, "Touro", "M", 1, 30, 60},
                                 {kNovilho, "Novilho", "M", 1, 14, 30}, {kVaca, "Vaca", "F", 2, 36, 96},
                                 {kNovilha, "Novilha", "F", 2, 12, 30}, {kBubalino, "Bubalino", "M", 3, 20, 40}};

// A breed as it is inserted by Reference and drawn for the documents.
struct Raca {
  int id;
  const char* codigo;
  const char* descricao;
  int linha;  // 0: none (the default line applies)
  int peso;   // weight in the draw
};
// Ids must run from 1 without gaps: records look a breed up at kRacas[id - 1], and the pen
// registrations step through the ids modulo 6. The weights add up to 100, so each one reads as a
// percentage.
const Raca kRacas[] = {{1, "1", "Nelore", 1, 50},  {2, "2", "Angus", 2, 10},
                       {3, "3", "Brangus", 2, 10}, {4, "4", "Guzerá", 1, 5},
                       {5, "5", "Cruzamento Industrial", 0, 20}, {6, "6", "Hereford", 2, 5}};

// The result is also the ID_IDADE of the IDADE row, so the two must change together. A limit
// belongs to the band it closes: 12 gives 1, 13 gives 2, 36 gives 3 and 49 gives 5.
int BandOf(int months) {
  if (months <= 12) return 1;
  if (months <= 24) return 2;
  if (months <= 36) return 3;
  if (months <= 48) return 4;
  return 5;
}

// Destinations: 1 UE, 2 CN, 3 LT (downgraded to MI), 4 MI, 5 HL.
enum Destino { kUE = 1, kCN, kLT, kMI, kHL };

// A document kept in memory after its row is queued, because the pen registrations and slaughter
// records of the lot are derived from it.
struct Doc {
  int64_t id;
  // Final once writeDocs has run; a change made later would reach the records but not the
  // document's row.
  std::string numero;
  const char* sexo;
  int especie;
  int months;
  int raca;  // 0: none
  int64_t recebimento;
  bool desclassificado;
};

// One load of the plant. The object is meant for a single Run on empty tables: its ids start at 1
// and it does not look at what is already stored.
class Plant {
 public:
  // Each column list below fixes the order of the values in the matching Add calls. Only the
  // number of values is checked there, so two columns swapped in one place alone would go
  // unnoticed or fail in the database.
  Plant(Connection& c, const DemoOptions& o) : c_(c), o_(o), rng_(o.seed) {
    auto make = [&](const char* table, std::vector<std::string> cols) {
      return std::make_unique<BatchInserter>(c_, table, std::move(cols));
    };
    ordem_ = make("MORVA_PEC.ORDEM_COMPRA_GADO",
                  {"ID_ORDEM_COMPRA_GADO", "CODIGO_EMPRESA", "NUMERO_ORDEM_PRODUCAO", "DATA_ABATE",
                   "ID_ENTIDADE_PROPRIETARIO", "ID_ENTIDADE_ACESSOR", "ID_PROPRIEDADE_RURAL",
                   "IMPRIMIR_ETIQUETA_COURO", "NUMERO_MONITORAMENTO_TAC"});
    itemOrdem_ = make("MORVA_PEC.ITEM_ORDEM_COMPRA_GADO",
                      {"ID_ITEM_ORDEM_COMPRA_GADO", "ID_ORDEM_COMPRA_GADO", "ID_ESPECIE_GADO", "QUANTIDADE"});
    nota_ = make("MORVA_PEC.NOTA_FISCAL_PRODUTOR", {"ID_NOTA_FISCAL_PRODUTOR", "ID_ORDEM_COMPRA_GADO",
                                                   "NUMERO_NOTA_FISCAL_PRODUTOR", "SERIE", "CHAVE_ACESSO"});
    receb_ = make("MORVA_PEC.RECEBIMENTO_GADO",
                  {"ID_RECEBIMENTO_GADO", "ID_ORDEM_COMPRA_GADO", "EQUIPAMENTO_CODIGO", "DATA_RECEBIMENTO"});
    itemReceb_ = make("MORVA_PEC.ITEM_RECEBIMENTO_GADO",
                      {"ID_ITEM_RECEBIMENTO_GADO", "ID_RECEBIMENTO_GADO", "ID_ESPECIE_GADO", "QUANTIDADE"});
    lote_ = make("MORVA_PEC.LOTE_ABATE",
                 {"ID_LOTE_ABATE", "NUMERO_LOTE", "DATA", "SEQUENCIA", "ID_ORDEM_COMPRA_GADO",
                  "ID_DESTINO_ABATE", "RASTREADO", "ID_ENTIDADE_PROPRIETARIO", "ID_PROPRIEDADE_RURAL",
                  "ID_LOTE_ECOTRACE"});
    curral_ = make("MORVA_PEC.LOTE_ABATE_CURRAL", {"ID_LOTE_ABATE_CURRAL", "ID_LOTE_ABATE",
                                                  "ID_ITEM_RECEBIMENTO_GADO", "CURRAL", "QUANTIDADE"});
    gta_ = make("MORVA_PEC.GTA", {"ID_GTA", "ID_RECEBIMENTO_GADO", "ID_LOTE_ABATE", "NUMERO_GTA", "SERIE",
                                  "DESCLASSIFICADO", "FAIXA1_M", "FAIXA1_F", "FAIXA2_M", "FAIXA2_F",
                                  "FAIXA3_M", "FAIXA3_F", "FAIXA4_M", "FAIXA4_F", "FAIXA5_M", "FAIXA5_F"});
    dia_ = make("MORVA_PEC.DIA", {"ID_DIA", "ID_GTA", "NUMERO_DIA", "SEXO", "IDADE_MESES",
                                  "DATA_NASCIMENTO", "ID_RACA", "DESCLASSIFICADO"});
    histGta_ = make("MORVA_PEC.HISTORICO_ANOMALIA_GTA", {"ID_HISTORICO_ANOMALIA_GTA", "ID_GTA",
                                                         "MOTIVO_DESCLASSIFICACAO", "RESULTADO_CLASSIFICACAO"});
    histDia_ = make("MORVA_PEC.HISTORICO_ANOMALIA_DIA", {"ID_HISTORICO_ANOMALIA_DIA", "ID_DIA",
                                                         "MOTIVO_DESCLASSIFICACAO", "RESULTADO_CLASSIFICACAO"});
    regCurral_ = make("MORVA_PEC.REGISTRO_CURRAL", {"ID_REGISTRO_CURRAL", "ID_LOTE_ABATE", "ID_DIA", "SEXO",
                                                    "ID_IDADE", "IDADE_MESES", "ID_RACA"});
    registro_ = make("MORVA_PEC.REGISTRO_ABATE",
                     {"ID_REGISTRO_ABATE", "DATA_ABATE", "CODIGO_EMPRESA", "CRACHA", "NUMERO_BRINCO", "ID_DIA",
                      "ID_LOTE_ABATE", "SEQUENCIA_ABATE", "SEXO", "ID_IDADE", "IDADE_MESES", "ID_RACA",
                      "RESULTADO_CLASSIFICACAO", "MANUAL", "ID_LINHA_ABATE", "ID_ESPECIE",
                      "ID_RECEBIMENTO_GADO", "TAG_RFID", "ID_TIPIFICACAO", "ID_QUALIDADE",
                      "DATA_HORA_REGISTRO", "ESTACAO"});
    historico_ = make("MORVA_PEC.HISTORICO_ANOMALIA", {"ID_HISTORICO_ANOMALIA", "ID_REGISTRO_ABATE",
                                                       "MOTIVO_DESCLASSIFICACAO", "PONTO_CONTROLE",
                                                       "RESULTADO_CLASSIFICACAO"});
  }

  // Runs inside the caller's transaction.
  DemoSummary Run(const std::function<void(const std::string&)>& progress) {
    // Must come first: the daily rows use the ids inserted here for companies, producers, species,
    // breeds and destinations.
    Reference();
    // Counts back to zero, so three days ending on the 10th give the 8th, 9th and 10th. Going from
    // old to new makes ids rise with the dates, and lets the demo day reuse a document part left
    // by the first day.
    for (int k = o_.days - 1; k >= 0; --k) {
      Day(AddDays(o_.date, -k), k == 0);
      // Flushing after each day keeps only one day's rows in memory.
      FlushAll();
      // The callback is optional. The totals it reports are those reached so far, not the day's
      // own.
      if (progress) {
        progress("demo: dia " + std::to_string(o_.days - k) + "/" + std::to_string(o_.days) + " (" +
                 AddDays(o_.date, -k).ToDateText() + "): " + std::to_string(summary_.lots) + " lotes, " +
                 std::to_string(summary_.documents) + " D.I.A.s, " + std::to_string(summary_.records) +
                 " registros");
      }
    }
    // These two tables were filled with ids counted in memory, which leaves their sequences
    // behind; they are moved up so that the next ids drawn do not collide.
    SetSequence("MORVA_PEC.SQ_REGISTRO_ABATE", ids_.registro);
    SetSequence("MORVA_PEC.SQ_HISTORICO_ANOMALIA", ids_.historico);
    return summary_;
  }

 private:
  void Exec(const std::string& sql, const db::Params& p = {}) { c_.Execute(sql, p); }

  // Parents come before children: orders before their items and receptions, lots and receptions
  // before GTAs, GTAs before documents, records before their anomaly history. A new inserter must
  // be placed after each table its rows refer to.
  void FlushAll() {
    for (auto* b : {ordem_.get(), itemOrdem_.get(), nota_.get(), receb_.get(), itemReceb_.get(), lote_.get(),
                    curral_.get(), gta_.get(), dia_.get(), histGta_.get(), histDia_.get(), regCurral_.get(),
                    registro_.get(), historico_.get()})
      b->Flush();
  }

  // SQLite keeps the last used id in a table row. In PostgreSQL the third argument, false, makes
  // the given number the next one returned, hence the + 1. That also covers a count of zero, since
  // setval refuses 0 on a sequence with the default minimum of 1.
  void SetSequence(const std::string& name, int64_t value) {
    if (c_.dialect() == db::Dialect::Sqlite)
      Exec("UPDATE MORVA_SEQUENCIAS SET VALOR = :V WHERE NOME = :N", {{"V", N(value)}, {"N", T(name)}});
    else
      c_.Query("SELECT setval(:N, CAST(:V AS BIGINT) + 1, false) FROM DUAL", {{"N", T(name)}, {"V", N(value)}});
  }

  // Companies, people, lists, destinations and their rules, layouts, integration, stations.
  void Reference();
  void Day(const DateTime& date, bool today);
  void Company(int empresa, const DateTime& date, bool today, int heads);
  std::string NumeroDia(int64_t counter, bool fourteen);
  // The six digits before the final one. Counting from the end makes it work for both the 14 and
  // the 16 digit form; "0105350001126486" gives "112648". The number must have at least seven
  // characters.
  static std::string Part(const std::string& numero) { return numero.substr(numero.size() - 7, 6); }
  // Swaps the six digits and keeps the head and the last digit, so the length stays the same when
  // the part has six digits. Call it before the document is written.
  static void SetPart(Doc& d, const std::string& part) {
    d.numero = d.numero.substr(0, d.numero.size() - 7) + part + d.numero.back();
  }
  void Example(const std::string& what, const std::string& value) { summary_.examples.emplace_back(what, value); }
  // Walks the weights until the draw is used up. A draw of 65 leaves 15 after the first breed and
  // 5 after the second, and the third takes it below zero, so id 3 is returned; a draw of exactly
  // 50 still belongs to the first.
  int DrawRaca() {
    int total = 0;
    for (const Raca& r : kRacas) total += r.peso;
    int x = rng_.Int(1, total);
    for (const Raca& r : kRacas)
      if ((x -= r.peso) <= 0) return r.id;
    // The draw never exceeds the total, so the loop has already returned; this only gives the
    // function a value on every path.
    return 1;
  }

  // Borrowed, here and in each inserter, so the connection must outlive the Plant.
  Connection& c_;
  DemoOptions o_;
  // The single source of chance. An extra draw, or one skipped, shifts every value drawn after it,
  // so even a small change in the code gives a different plant for the same seed.
  Rng rng_;
  DemoSummary summary_;
  // Last id given out per table, raised before use, so the first is 1. They are not reset between
  // days or companies. rfid numbers the tags rather than rows of a table.
  struct {
    int64_t ordem = 0, itemOrdem = 0, nota = 0, receb = 0, itemReceb = 0, lote = 0, curral = 0, gta = 0,
            dia = 0, histGta = 0, histDia = 0, regCurral = 0, registro = 0, historico = 0, rfid = 0;
  } ids_;
  std::string olderSharedPart_;  // a SISBOV part of an old document, given to one of today's
  std::string todaySharedPart_;  // a SISBOV part two of today's documents share
  // Held by pointer because an inserter can be neither copied nor moved, and the constructor
  // builds them in its body through a helper.
  std::unique_ptr<BatchInserter> ordem_, itemOrdem_, nota_, receb_, itemReceb_, lote_, curral_, gta_, dia_,
      histGta_, histDia_, regCurral_, registro_, historico_;
};

// Document 1 has the part 7919 + 104729 = 112648 and the state 35. Its digits add up to 36, so the
// last digit is 6: "0105350001126486" in the long form, "10535001126486" in the short one.
std::string Plant::NumeroDia(int64_t counter, bool fourteen) {
  // The six-digit SISBOV part is a permutation of the document counter, so parts repeat only
  // past a million documents (or where the demo shares them on purpose).
  const std::string part = Pad((counter * 7919 + 104729) % 1000000, 6);
  static const char* kEstados[] = {"31", "35", "50", "51", "52"};
  // Follows the counter, not the random generator, so the state costs no draw.
  const std::string estado = kEstados[counter % 5];
  // The two heads differ only in zeros, so a document gets the same final digit in either form.
  std::string head = fourteen ? "105" + estado + "00" : "0105" + estado + "000";
  int sum = 0;
  for (char ch : head + part) sum += ch - '0';
  return head + part + std::to_string(sum % 10);
}

// Ids here are written out by hand, and the daily code relies on them: it draws producers,
// vehicles, carcass types and qualities from fixed ranges that must match the rows below. Within
// the function, lists come before the rows that point to them.
void Plant::Reference() {
  Exec("INSERT INTO MORVA.CONFIG_MORVA (ID_CONFIG_MORVA, BUSCAR_SEQ_RASTREABILIDADE, TIPO_SEQUENCIA_ABATE, "
       "CODIGO_PAIS_EMPRESA) VALUES (1, 1, 'E', '1058')");
  // Ids 1 and 2 are the two companies that Day fills.
  Exec("INSERT INTO MORVA_FIS.EMPRESA (CODIGO_EMPRESA, CGC, RAZAO_SOCIAL, NOME_FANTASIA, CIDADE, UF) VALUES "
       "(1, '12.345.678/0001-90', 'Frigorífico Boa Vista Ltda.', 'Boa Vista', 'Uberaba', 'MG'), "
       "(2, '98.765.432/0001-10', 'Frigorífico Vale do Araguaia S.A.', 'Vale do Araguaia', 'Barra do Garças', 'MT')");

  // Producers and their farms.
  static const char* kNomes[] = {"João",   "Maria",  "José",    "Ana",     "Antônio", "Francisca",
                                 "Sebastião", "Luíza", "Gonçalo", "Conceição", "Otávio", "Inês"};
  static const char* kSobrenomes[] = {"Pereira", "Araújo", "Magalhães", "Gonçalves", "Conceição", "Brandão",
                                      "Simões", "Figueirôa"};
  static const char* kCidades[][2] = {{"Uberaba", "MG"},   {"Campo Grande", "MS"}, {"Cáceres", "MT"},
                                      {"Goiânia", "GO"},   {"Araçatuba", "SP"},    {"Paranaíba", "MS"},
                                      {"Rondonópolis", "MT"}, {"Jataí", "GO"}};
  BatchInserter entidade(c_, "MORVA_VEN.ENTIDADE", {"ID_ENTIDADE", "NOME", "CPF_CNPJ", "RG_INSCRICAO", "NUMERO_RG",
                                                   "RG_ORGAO_EMISSOR", "DATA_NASCIMENTO", "ENDERECO", "CIDADE",
                                                   "UF", "CEP", "E_MAIL"});
  BatchInserter fazenda(c_, "MORVA_PEC.PROPRIEDADE_RURAL",
                        {"ID_PROPRIEDADE_RURAL", "DESCRICAO", "CNPJ_PROPRIEDADE", "INSCRICAO_PRODUTOR", "NUMERO_CAR",
                         "INCRA", "NIRF", "ENDERECO", "CIDADE", "UF", "CEP"});
  static const char* kFazendas[] = {"Boa Vista", "Santa Fé", "São João", "Três Irmãos", "Água Limpa",
                                    "Bela Aliança", "Córrego Fundo", "Palmeiras"};
  // The upper bound matches the draws of producer, adviser and farm, all from 1 to 24. First names
  // repeat every 12 and surnames every 8, so a full name would come round again only after 24.
  for (int i = 1; i <= 24; ++i) {
    const auto& cidade = kCidades[i % 8];
    // Row 1 gives 137.411.701-01. The first group reaches 988 at row 24; at row 25 it would be
    // 1025 and break the three-digit layout.
    const std::string cpf = Pad(100 + i * 37, 3) + "." + Pad(400 + i * 11, 3) + "." + Pad(700 + i, 3) + "-" +
                            Pad(i % 100, 2);
    // The month stays within 1 to 12 and the day within 1 to 28, so the birth date is valid in
    // each month.
    entidade.Add({N(i), T(std::string(kNomes[i % 12]) + " " + kSobrenomes[i % 8] + " " + kSobrenomes[(i + 3) % 8]),
                  T(cpf), T("IE " + Pad(3000000 + i * 101, 9)), T(Pad(10000000 + i * 7, 8)), T("SSP/" + std::string(cidade[1])),
                  D(DateTime::FromDate(1950 + i, 1 + i % 12, 1 + i % 28)), T("Rodovia BR-" + std::to_string(100 + i) + ", km " + std::to_string(i)),
                  T(cidade[0]), T(cidade[1]), T(Pad(38000000 + i * 13, 8)),
                  T("produtor" + std::to_string(i) + "@fazendas.com.br")});
    // Every third farm has a company number and a producer registration; the others leave both
    // NULL, so that screens meet both cases.
    const bool comCnpj = i % 3 == 0;
    // There are only eight farm names. From row 9 on the number is appended, which keeps the
    // descriptions distinct.
    fazenda.Add({N(i), T(std::string("Fazenda ") + kFazendas[i % 8] + (i > 8 ? " " + std::to_string(i) : "")),
                 comCnpj ? T(Pad(10 + i, 2) + ".111.222/0001-" + Pad(i, 2)) : kNull,
                 comCnpj ? T(Pad(700000000 + i * 3, 9)) : kNull,
                 T(std::string(cidade[1]) + "-5100" + Pad(i, 3) + "-ABCD" + Pad(i * 7, 4)), T(Pad(9000000 + i, 13)),
                 T(Pad(5000000 + i, 8)), T("Estrada vicinal " + std::to_string(i)), T(cidade[0]), T(cidade[1]),
                 T(Pad(78000000 + i * 17, 8))});
  }
  // Local inserters need their own Flush: FlushAll does not know them, and their destructor drops
  // what is pending.
  entidade.Flush();
  fazenda.Flush();

  // Vehicles 1 to 20, the range from which each reception draws.
  BatchInserter equipamento(c_, "MORVA_FRO.EQUIPAMENTO", {"CODIGO_EQUIPAMENTO", "CARIMBO_RECEPCAO", "DESCRICAO"});
  for (int i = 1; i <= 20; ++i)
    equipamento.Add({N(i), T("CARIMBO " + Pad(400 + i * 3, 4)), T("Boiadeiro placa " + std::string(1, char('A' + i % 26)) + "QX-" + Pad(1000 + i * 37, 4))});
  equipamento.Flush();

  // Age bands as the screen's legend names them.
  Exec("INSERT INTO MORVA_PEC.IDADE (ID_IDADE, CODIGO_IDADE, DESCRICAO, MESES_INICIO, MESES_FIM) VALUES "
       "(1, 1, 'Até 12 meses', 0, 12), (2, 2, '13 a 24 meses', 13, 24), (3, 3, '25 a 36 meses', 25, 36), "
       "(4, 4, '36 a 48 meses', 36, 48), (5, 5, 'Maior de 48 meses', 49, 999)");
  Exec("INSERT INTO MORVA_PEC.LINHA_ABATE (ID_LINHA_ABATE, DESCRICAO, PADRAO) VALUES "
       "(1, 'Linha 1 - Zebuínos', 1), (2, 'Linha 2 - Europeus', 0)");
  // A line of 0 in the table means none and is stored as NULL.
  for (const Raca& r : kRacas)
    Exec("INSERT INTO MORVA_PEC.RACA (ID_RACA, CODIGO_RACA, DESCRICAO, ID_LINHA_ABATE) VALUES (:I, :C, :D, :L)",
         {{"I", N(r.id)}, {"C", T(r.codigo)}, {"D", T(r.descricao)}, {"L", r.linha ? N(r.linha) : kNull}});
  Exec("INSERT INTO MORVA_PEC.GENERO (ID_GENERO, DESCRICAO) VALUES (1, 'Machos bovinos'), "
       "(2, 'Fêmeas bovinas'), (3, 'Bubalinos')");
  for (const EspecieInfo& e : kEspecies)
    Exec("INSERT INTO MORVA_PEC.ESPECIE_GADO (ID_ESPECIE_GADO, DESCRICAO, SEXO, ID_GENERO, ATIVO) "
         "VALUES (:I, :D, :S, :G, 1)",
         {{"I", N(e.id)}, {"D", T(e.descricao)}, {"S", T(e.sexo)}, {"G", N(e.genero)}});
  // Males from 13 months, females of every band; buffaloes have no band rule at all.
  Exec("INSERT INTO MORVA_PEC.GENERO_IDADE (ID_GENERO_IDADE, ID_GENERO, ID_IDADE) VALUES "
       "(1, 1, 2), (2, 1, 3), (3, 1, 4), (4, 1, 5), (5, 2, 1), (6, 2, 2), (7, 2, 3), (8, 2, 4), (9, 2, 5)");
  // Company 1 has no weighing class for bulls, on purpose.
  int cp = 0;
  // The numbering goes on from one company to the next and skips nothing: the first gets ids 1 to
  // 5, the second 6 to 11.
  for (int empresa : {1, 2})
    for (const EspecieInfo& e : kEspecies)
      if (!(empresa == 1 && e.id == kTouro))
        Exec("INSERT INTO MORVA_PEC.CLASSIFICACAO_PESAGEM (ID_CLASSIFICACAO_PESAGEM, CODIGO_EMPRESA, "
             "ID_ESPECIE_GADO, DESCRICAO) VALUES (:I, :E, :S, :D)",
             {{"I", N(++cp)}, {"E", N(empresa)}, {"S", N(e.id)}, {"D", T(std::string("Pesagem ") + e.descricao)}});
  // Type 5 is inactive. Company draws from 1 to 4, so no record carries it; a new active type must
  // extend that draw.
  Exec("INSERT INTO MORVA_PEC.TIPIFICACAO_CARCACA (ID_TIPIFICACAO_CARCACA, DESCRICAO, ATIVO) VALUES "
       "(1, 'M - Macho inteiro', 1), (2, 'C - Macho castrado', 1), (3, 'F - Fêmea', 1), "
       "(4, 'Bubalino', 1), (5, 'Tipificação antiga', 0)");
  Exec("INSERT INTO MORVA_PEC.QUALIDADE_CARCACA (ID_QUALIDADE_CARCACA, DESCRICAO) VALUES "
       "(1, 'Qualidade A - Acabamento uniforme'), (2, 'Qualidade B - Acabamento mediano'), "
       "(3, 'Qualidade C - Acabamento escasso')");

  // Reasons: the five fixed checks, chronology, acronym, pre-slaughter and line reasons.
  Exec("INSERT INTO MORVA_PEC.MOTIVO_DESCLASSIFICACAO (SIGLA, DESCRICAO, VISIB_CALHA, ATIVO) VALUES "
       "('B#D.I.A.', 'Brinco sem D.I.A. localizado', 0, 1), "
       "('S#D.I.A.', 'Sexo diferente do D.I.A. ou da GTA', 0, 1), "
       "('I#D.I.A.', 'Idade diferente do D.I.A.', 0, 1), "
       "('R#D.I.A.', 'Raça diferente do D.I.A.', 0, 1), "
       "('S#RECEB', 'Sexo excede o recebimento', 0, 1), "
       "('CRONO', 'Cronologia dentária acima do limite', 0, 1), "
       "('SB', 'Animal sem brinco', 0, 1), "
       "('GTA-IRREG', 'GTA com irregularidade sanitária', 0, 1), "
       "('DOC-VENC', 'D.I.A. vencido na origem', 0, 1), "
       "('CONTUSAO', 'Contusão na carcaça', 1, 1), "
       "('ABSCESSO', 'Abscesso vacinal', 1, 1), "
       "('LESAO', 'Lesão de pele ou couro', 1, NULL), "
       "('MIIASE', 'Miíase', 1, 1), "
       "('HEMATOMA', 'Hematoma (motivo inativo)', 1, 0)");
  // The ids are the values of the Destino enum. The reasons were inserted above because UE and CN
  // name CRONO, and LT points to row 4 of this same statement.
  Exec("INSERT INTO MORVA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, SIGLA, DESCRICAO, UTILIZA_CRONOLOGIA, "
       "FORMA_CLASSIFICACAO_CRONOLOGIA, EXIGENCIA_CRONOLOGIA, MES_MININO_CRONOLOGIA, MES_MAXIMO_CRONOLOGIA, "
       "MOTIVO_DESCLASS_CRONOLOGIA, ID_DESTINO_REBAIXADO) VALUES "
       "(1, 'UE', 'União Europeia', 1, 'DIA', 1, 0, 30, 'CRONO', NULL), "
       "(2, 'CN', 'China', 1, 'DIA', 1, 0, 30, 'CRONO', NULL), "
       "(3, 'LT', 'Lista Trace', 0, NULL, 0, NULL, NULL, NULL, 4), "
       "(4, 'MI', 'Mercado interno', 0, NULL, 0, NULL, NULL, NULL, NULL), "
       "(5, 'HL', 'Cota Hilton', 1, 'GTA', 0, 0, 42, NULL, NULL)");
  struct Regra { int destino; const char* motivo; int desclassifica; };
  // A 1 disqualifies the animal for that destination; a 0 lists the reason without doing so.
  // Company follows this for CONTUSAO in China, whose history row keeps EX. The domestic market,
  // MI, has no rule at all.
  const Regra regras[] = {
      {kUE, "B#D.I.A.", 1}, {kUE, "S#D.I.A.", 1}, {kUE, "I#D.I.A.", 1}, {kUE, "R#D.I.A.", 1},
      {kUE, "S#RECEB", 1},  {kUE, "CRONO", 1},    {kUE, "SB", 1},       {kUE, "GTA-IRREG", 1},
      {kUE, "DOC-VENC", 1}, {kUE, "CONTUSAO", 1}, {kUE, "ABSCESSO", 0}, {kUE, "LESAO", 1},
      {kCN, "B#D.I.A.", 1}, {kCN, "I#D.I.A.", 1}, {kCN, "CRONO", 1},    {kCN, "SB", 1},
      {kCN, "GTA-IRREG", 1}, {kCN, "MIIASE", 1},  {kCN, "CONTUSAO", 0},
      {kLT, "B#D.I.A.", 1}, {kLT, "S#D.I.A.", 1},
      {kHL, "S#D.I.A.", 1}, {kHL, "S#RECEB", 1},  {kHL, "CONTUSAO", 1}, {kHL, "DOC-VENC", 1},
  };
  for (const Regra& r : regras)
    Exec("INSERT INTO MORVA_PEC.DESTINO_ABATE_MOTIVO (ID_DESTINO_ABATE, MOTIVO_DESCLASSIFICACAO, DESCLASSIFICA) "
         "VALUES (:D, :M, :X)",
         {{"D", N(r.destino)}, {"M", T(r.motivo)}, {"X", N(r.desclassifica)}});
  // The EU destination defines all three acronyms, China only SB; the others use the defaults.
  Exec("INSERT INTO MORVA_PEC.SIGLA_IDENT_RASTREABILIDADE (ID_SIGLA_IDENT_RASTREABILIDADE, ID_DESTINO_ABATE, "
       "SIGLA, IDENTIFICACAO_SIGLA, ATIVO) VALUES (1, 1, 'SB', 'SB', 1), (2, 1, 'NR', 'NR', 1), "
       "(3, 1, 'SB-EX', 'SB-EX', 1), (4, 2, 'SB', 'SB', 1)");

  // Label layouts: identification and hide labels of the engine kind, one fixed-width label.
  const std::string idSql =
      "SELECT R.SEQUENCIA_ABATE, R.NUMERO_BRINCO, :CRACHA CRACHA_LIDO, "
      "TO_CHAR(R.DATA_ABATE, 'DD/MM/YYYY') DATA_ABATE, L.NUMERO_LOTE, L.SEQUENCIA SEQ_LOTE, "
      "E.NOME_FANTASIA EMPRESA, R.SEXO, I.DESCRICAO IDADE, RC.DESCRICAO RACA, D.SIGLA DESTINO, "
      "R.RESULTADO_CLASSIFICACAO, "
      "'46007200690067006F007200ED006600690063006F00' TITULO_HEX\n"
      "  FROM MORVA_PEC.REGISTRO_ABATE R\n"
      "  JOIN MORVA_PEC.LOTE_ABATE L ON L.ID_LOTE_ABATE = R.ID_LOTE_ABATE\n"
      "  JOIN MORVA_FIS.EMPRESA E ON E.CODIGO_EMPRESA = R.CODIGO_EMPRESA\n"
      "  LEFT JOIN MORVA_PEC.IDADE I ON I.ID_IDADE = R.ID_IDADE\n"
      "  LEFT JOIN MORVA_PEC.RACA RC ON RC.ID_RACA = R.ID_RACA\n"
      "  LEFT JOIN MORVA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = L.ID_DESTINO_ABATE\n"
      " WHERE R.ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE\n"
      "   AND R.DATA_ABATE = :DATA_ABATE\n"
      "   AND R.CODIGO_EMPRESA = :EMPRESA";
  // 100 x 75 mm. The barcode keeps the top right corner; every text beside it or below it is a
  // field block as wide as its room, so that the longest value a column can hold wraps inside
  // it (a block's excess lines print over its last line) and never runs into the barcode.
  auto zpl = [](int dpi, const char* kind) {
    // Positions are written in dots at 203 dpi, where 100 x 75 mm is about 800 x 600, and scaled
    // from there. The width of 800 becomes 1182 at 300 dpi and 2365 at 600.
    const double f = dpi / 203.0;
    // ZPL takes whole dots. Rounding rather than cutting matters most for the narrow bar of the
    // barcode: 2 dots become 2.96 at 300 dpi and must print as 3.
    auto x = [&](int v) { return std::to_string(static_cast<int>(std::lround(v * f))); };
    // Left, top, width and font are in 203 dpi dots; linhas is a count and is not scaled. The
    // title blocks start at 30 and are 430 wide, ending at 460, which leaves 20 dots before the
    // barcode at 480.
    auto bloco = [&](int esquerda, int topo, int largura, int linhas, int fonte) {
      return "^FO" + x(esquerda) + "," + x(topo) + "^FB" + x(largura) + "," + std::to_string(linhas) + "," +
             x(4) + ",L^A0N," + x(fonte) + "," + x(fonte);
    };
    // Each name between << and >> is a column of idSql, so renaming a column there means renaming
    // it here. ^CI28 selects UTF-8, which the accented names need.
    return std::string("^XA^CI28^PW") + x(800) + "^LH0,0\n"
           "^LL" + x(600) + "\n" +
           bloco(30, 20, 430, 1, 34) + "^FD<<UNICODE TITULO_HEX>>" + kind + "^FS\n" +
           bloco(30, 70, 430, 1, 56) + "^FDSEQ <<SEQUENCIA_ABATE>>^FS\n"
           "^FO" + x(480) + "," + x(20) + "^BY" + x(2) + "^BCN," + x(90) + ",Y,N,N^FD<<SEQUENCIA_ABATE>>^FS\n" +
           bloco(30, 160, 740, 1, 26) + "^FDBrinco: <<NUMERO_BRINCO>>^FS\n" +
           bloco(30, 200, 740, 2, 30) +
           "^FDLote <<NUMERO_LOTE>> (seq. <<SEQ_LOTE>>) - <<DESTINO>> - <<RESULTADO_CLASSIFICACAO>>^FS\n" +
           bloco(30, 280, 740, 3, 30) + "^FD<<SEXO>> - <<IDADE>> - <<RACA>>^FS\n" +
           bloco(30, 400, 740, 2, 26) + "^FD<<EMPRESA>> <<DATA_ABATE>>^FS\n"
           "^XZ\n";
  };
  // Both layouts share one query and differ only in the words added to the heading. The parameters
  // further down refer to them by these ids.
  for (int id : {1, 2}) {
    const char* kind = id == 1 ? "" : " - COURO";
    Exec("INSERT INTO MORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, LAYOUT_ETIQUETA, LAYOUT_ETIQUETA_300DPI, "
         "LAYOUT_ETIQUETA_600DPI, NOVO_LAYOUT, ATIVO) VALUES (:I, :D, :S, :Z1, :Z2, :Z3, 1, 1)",
         {{"I", N(id)},
          {"D", T(id == 1 ? "Etiqueta de identificação do animal" : "Etiqueta do couro")},
          {"S", T(idSql)},
          {"Z1", T(zpl(203, kind))},
          {"Z2", T(zpl(300, kind))},
          {"Z3", T(zpl(600, kind))}});
  }
  // This layout has no ZPL. Its text is put together from the records and fields inserted next,
  // which hang from id 3.
  Exec("INSERT INTO MORVA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, SQL, NOVO_LAYOUT, ATIVO) VALUES (3, "
       "'Etiqueta texto do couro (modelo antigo)', :S, 0, 1)",
       {{"S", T("SELECT R.SEQUENCIA_ABATE, R.NUMERO_BRINCO, R.DATA_ABATE, R.IDADE_MESES, "
                "R.SEXO, E.NOME_FANTASIA\n"
                "  FROM MORVA_PEC.REGISTRO_ABATE R JOIN MORVA_FIS.EMPRESA E ON E.CODIGO_EMPRESA = R.CODIGO_EMPRESA\n"
                " WHERE R.ID_REGISTRO_ABATE = :ID_REGISTRO_ABATE AND R.CODIGO_EMPRESA = :EMPRESA")}});
  Exec("INSERT INTO MORVA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM, NOME) VALUES "
       "(1, 3, 1, 'Cabeçalho'), (2, 3, 2, 'Animal'), (3, 3, 3, 'Valores')");
  // A field of type V carries its own text, one of type C the name of a column that the query of
  // layout 3 must return. The doubled quote is a single one inside an SQL string.
  Exec("INSERT INTO MORVA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, TIPO, CONTEUDO, "
       "FORMATO, TAMANHO, NOME) VALUES "
       "(1, 1, 1, 'V', 'COURO D''ÁGUA - ', NULL, 16, 'Constante'), "
       "(2, 1, 2, 'C', 'NOME_FANTASIA', NULL, 20, 'Empresa'), "
       "(3, 2, 1, 'C', 'NUMERO_BRINCO', NULL, 17, 'Brinco'), "
       "(4, 2, 2, 'C', 'DATA_ABATE', 'DD/MM/YYYY HH24:MI', 16, 'Data'), "
       "(5, 3, 1, 'C', 'IDADE_MESES', 'FM990', 4, 'Meses'), "
       "(6, 3, 2, 'C', 'SEXO', NULL, 2, 'Sexo')");
  // Graphics packages of the identification label.
  Exec("INSERT INTO MORVA_PCP.PACOTE_GRF (ID_PACOTE_GRF, DESCRICAO) VALUES (1, 'Logotipos'), "
       "(2, 'Selos de inspeção'), (3, 'Pacote sem uso')");
  Exec("INSERT INTO MORVA_PCP.ARQUIVOS_GRF (ID_ARQUIVOS_GRF, ID_PACOTE_GRF, NOME_ARQUIVO, ARQUIVO) VALUES "
       "(1, 1, 'LOGO.GRF', '~DGR:LOGO.GRF,00016,002,FFFF8001800180018001800180FFFF'), "
       "(2, 2, 'SIF.GRF', '~DGR:SIF.GRF,00008,001,3C4281818181423C'), "
       "(3, 2, 'SISBOV.GRF', '~DGR:SISBOV.GRF,00008,001,FF818181818181FF')");
  // Only packages 1 and 2 are linked; package 3 stays without a layout, as its description says.
  Exec("INSERT INTO MORVA_VEN.LAYOUT_EXP_GRF (ID_LAYOUT_EXP, ID_PACOTE_GRF) VALUES (1, 1), (1, 2)");

  // Control point parameters: between them every switch of the screen is exercised.
  Exec("INSERT INTO MORVA_PEC.PARAMETROS (CODIGO_EMPRESA, UTILIZA_SEQ_ESCALA_ABATE, PERMITE_ALTERAR_SEQ_ABATE, "
       "PONTO_LEITURA_CRACHA_RASTREAB, METODO_IDENTIFICA_ANIMAL_ABATE, ID_LAYOUT_ETQ_IDENTIFICA_ABATE, "
       "MODO_DESCLASSIFICACAO_RASTREAB, MOTIVO_DESCLASSIFICA_CANALETA, LIMPA_BRINCO_PRIMEIRO_PONTO, "
       "OBRIGA_RACA_PRIMEIRO_PONTO, INFORMA_GENERO_PRIMEIRO_PONTO, TOLERANCIA_MES, UTILIZA_TOLERANCIA_DESCL_IDADE, "
       "INFORMAR_VEICULO_PONTO1, EXIBIR_QUADRO_PONTO1, PONTO_DESCLASS_CRONOLOGIA, NAO_ALTERA_CLASSIF_PONTO_ANT, "
       "IMPRIMIR_ETIQUETA_COURO_P1, ID_LAYOUT_ETIQUETA_COURO, PORTA_IMPRESSAO_PONTO1_COURO, "
       "CADASTRAR_GTA_LOTE_ABATE, ABATE_GENERO_NAO_NEGOCIADO) VALUES "
       "(1, 0, 1, 1, 'C', 1, 2, 'CONTUSAO', 0, 1, 1, NULL, 0, 1, 1, 'CAL', 1, 1, 2, 'TSPRN', 0, 0), "
       "(2, 1, 0, 1, 'E', 1, 1, 'CONTUSAO', 1, 0, 0, 2, 1, 0, 1, NULL, NULL, 0, 3, 'TSPRN', 1, 1)");

  // Stations: readers with start/end strings, an RFID reader, two printer resolutions, one
  // station without serial ports; this workstation too, without serial ports.
  BatchInserter estacao(c_, "MORVA_PCP.PARAMETRO_BALANCA",
                        {"ESTACAO", "CODIGO_EMPRESA", "PORTA_LEITOR", "TIPO_LEITOR", "STRING_INICIO_LEITOR",
                         "STRING_FIM_LEITOR", "BITS_SEGUNDOS_LEITOR", "BITS_DADOS_LEITOR", "BITS_PARADA_LEITOR",
                         "PARIDADE_LEITOR", "CONTROLE_FLUXO_LEITOR", "ATIVA_LEITOR_2", "PORTA_LEITOR_2",
                         "TIPO_LEITOR_2", "STRING_INICIO_LEITOR_2", "STRING_FIM_LEITOR_2", "BITS_SEGUNDOS_LEITOR_2",
                         "BITS_DADOS_LEITOR_2", "BITS_PARADA_LEITOR_2", "PARIDADE_LEITOR_2",
                         "CONTROLE_FLUXO_LEITOR_2", "RESOLUCAO_IMPRESSORA_ZEBRA", "TERMINAL_SEM_PORTA_SERIAL",
                         "BALANCA", "PORTA", "SLEEP", "UTILIZA_ESTABILIZACAO_BALANCA", "VARIACAO_VERIFICACAO_PESO",
                         "USA_SPOOL_IMPRESSAO_ETIQUETA"});
  for (int empresa : {1, 2}) {
    // Two serial readers with different frames: the first is wrapped in the control characters 2
    // and 3, the second has no start string and ends with a line break. Whole numbers go through N
    // and stop bits as a double.
    estacao.Add({T("LINHA-01"), N(empresa), T("COM1"), T("S"), T("\x02"), T("\x03"), N(9600), N(8), Value(1.0),
                 T("Nenhum"), T("Nenhum"), N(1), T("COM2"), T("S"), T(""), T("\r\n"), N(9600), N(8), Value(1.0),
                 T("Nenhum"), T("Nenhum"), T("1"), N(0), T("Toledo"), T("COM4"), N(200), N(1), Value(0.5), N(0)});
    estacao.Add({T("LINHA-02"), N(empresa), T("COM3"), T("L"), T("#"), T("\r"), N(19200), N(7), Value(2.0),
                 T("Ímpar"), T("Hardware"), N(0), kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull,
                 T("2"), N(0), kNull, kNull, kNull, kNull, kNull, N(1)});
    // Nothing is connected to this one: the reader and scale columns are NULL and
    // TERMINAL_SEM_PORTA_SERIAL is 1. Each NULL must still be listed, because a shorter row is
    // refused.
    estacao.Add({T("LINHA-03"), N(empresa), kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, N(0),
                 kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, T("1"), N(1), kNull, kNull, kNull,
                 kNull, kNull, N(0)});
    // The workstation's own row is added only when it has a name that is not one of the three
    // above; otherwise the same station would be stored twice for a company.
    if (!o_.station.empty() && o_.station != "LINHA-01" && o_.station != "LINHA-02" && o_.station != "LINHA-03")
      estacao.Add({T(o_.station), N(empresa), kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, N(0),
                   kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull, T("1"), N(1), kNull, kNull,
                   kNull, kNull, kNull, N(0)});
  }
  estacao.Flush();

  // EcoTrace: the substitute service on loopback.
  Exec("INSERT INTO MORVA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, USUARIO, SENHA, URL) VALUES "
       "(1, 'ECOTRACE', 'integracao@frigorificoboavista.com.br', 'demo-ecotrace', :U)",
       {{"U", T(o_.ecotraceUrl)}});
  const char* recursos[][2] = {{"EnviaCorrelacionamentoAbate", "/api/v1/abate/correlacionamento"},
                               {"EnviaClassificacaoAbate", "/api/v1/abate/classificacao"},
                               {"SolicitaCodigoBarras", "/api/v1/abate/codigo-barras"},
                               {"AtualizaPesoResgate", "/api/v1/abate/peso-resgate"},
                               {"AtualizaPeso", "/api/v1/abate/peso"},
                               {"EscalaAbate", "/api/v1/escala-abate"},
                               {"CancelaPeso", "/api/v1/abate/peso/cancelamento"},
                               {"CancelaPesoMorto", "/api/v1/abate/peso-morto/cancelamento"},
                               {"ConsultaSequencial", "/api/v1/abate/sequencial"}};
  int r = 0;
  for (const auto& rec : recursos) {
    // Ids follow the order of the list. The base URL is joined without a separator, since each
    // path brings its own leading slash; a base ending in a slash would give two.
    ++r;
    // The REST resource is a path on the base URL; the others are whole URLs.
    const std::string endpoint = std::string(rec[0]) == "ConsultaSequencial" ? rec[1] : o_.ecotraceUrl + rec[1];
    Exec("INSERT INTO MORVA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, NOME_RECURSO, "
         "STORED_PROCEDURE) VALUES (:I, 1, :N, :S)",
         {{"I", N(r)}, {"N", T(rec[0])}, {"S", T(endpoint)}});
  }
}

void Plant::Day(const DateTime& date, bool today) {
  // An odd total gives the extra animal to company 1: 5 a day become 3 and 2. Company 1 must run
  // first, because company 2 may use a document part that it leaves behind.
  const int c1 = (o_.animalsPerDay + 1) / 2, c2 = o_.animalsPerDay / 2;
  Company(1, date, today, c1);
  Company(2, date, today, c2);
}

// Builds one company's day in two steps: lots until all heads are used, then one more reception of
// the same number of animals that are not slaughtered. A day thus has twice as many documents as
// animals on the schedule. Rows are only queued here; Run flushes them.
void Plant::Company(int empresa, const DateTime& date, bool today, int heads) {
  // Repeats are weights: UE is drawn two times in six for company 1, and MI two in five for
  // company 2.
  const std::vector<int> destinos1 = {kUE, kUE, kCN, kLT, kMI, kHL};
  const std::vector<int> destinos2 = {kUE, kMI, kMI, kCN, kHL};
  const bool comRfid = empresa == 1;
  int sequencia = 0;  // slaughter sequence of the company on the date
  int numeroLote = 0;
  int remaining = heads;

  // Queues an order with its one or two invoices and returns the producer, so that the lot can
  // name the same owner. For an order without a lot the && stops before the label draw, so it uses
  // one random number less.
  auto newOrder = [&](int64_t id, bool withLot) {
    const int produtor = rng_.Int(1, 24);
    ordem_->Add({N(id), N(empresa), T("OP-" + Pad(id, 6)), D(date), N(produtor),
                 rng_.Chance(0.3) ? N(rng_.Int(1, 24)) : kNull, N(rng_.Int(1, 24)),
                 N(withLot && rng_.Chance(0.5) ? 1 : 0), rng_.Chance(0.6) ? T("TAC-" + Pad(id * 13, 7)) : kNull});
    const int notas = rng_.Int(1, 2);
    for (int n = 0; n < notas; ++n) {
      const int64_t nid = ++ids_.nota;
      // Pad does not shorten, so the modulos keep these pieces within their width. The key has 36
      // digits as long as the invoice id has at most nine.
      nota_->Add({N(nid), N(id), T(Pad(100000 + nid, 6)), T("1"),
                  T("3526" + Pad(nid * 7919 % 100000000, 8) + "55001" + Pad(nid, 9) + "1" + Pad(nid % 100000000, 8) +
                    Pad(nid % 10, 1))});
    }
    return produtor;
  };

  // Documents of one reception item, numbered and drawn for their species.
  auto makeDocs = [&](int especie, int count, int64_t recebimento, std::vector<Doc>& docs) {
    // Species ids start at 1, the array at 0.
    const EspecieInfo& e = kEspecies[especie - 1];
    for (int i = 0; i < count; ++i) {
      Doc d;
      d.id = ++ids_.dia;
      // About one document in ten gets the short, 14-digit number.
      d.numero = NumeroDia(d.id, rng_.Chance(0.1));
      d.sexo = e.sexo;
      d.especie = especie;
      d.months = rng_.Int(e.mesesMin, e.mesesMax);
      // Some 3% of the documents have no breed. They use no breed draw, because the conditional
      // evaluates only one side.
      d.raca = rng_.Chance(0.03) ? 0 : DrawRaca();
      d.recebimento = recebimento;
      d.desclassificado = rng_.Chance(0.015);
      // Appends without clearing, so a second call for the females puts them after the males.
      docs.push_back(std::move(d));
    }
  };

  // Queues the GTA with its age totals, then its documents. The documents must be final by now, as
  // the totals and rows are taken from them.
  auto writeDocs = [&](const std::vector<Doc>& docs, int64_t idGta, int64_t idReceb, int64_t idLote,
                       bool gtaDesclassificado) {
    std::array<int, 10> faixas{};
    // Two counters per band, males first, in the order of the FAIXA columns. A female of 30 months
    // is in band 3, so the index is (3 - 1) * 2 + 1 = 5, which is FAIXA3_F.
    for (const Doc& d : docs) faixas[(BandOf(d.months) - 1) * 2 + (d.sexo[0] == 'F')]++;
    // A lot id of 0 stands for cattle without a lot and is stored as NULL; real ids start at 1.
    std::vector<Value> gta{N(idGta), N(idReceb), idLote ? N(idLote) : kNull,
                           T(Pad(idGta * 31 % 1000000, 6)), T("A"), N(gtaDesclassificado ? 1 : 0)};
    for (int f : faixas) gta.push_back(N(f));
    gta_->Add(std::move(gta));
    if (gtaDesclassificado) histGta_->Add({N(++ids_.histGta), N(idGta), T("GTA-IRREG"), T("NE")});
    for (const Doc& d : docs) {
      const bool semIdade = d.id % 5 == 0;  // some documents carry only the birth date
      // The age is turned into days and three more are taken off, so that it is fully reached on
      // the date: 24 months give 730 + 3 = 733 days, more than two calendar years.
      dia_->Add({N(d.id), N(idGta), T(d.numero), T(d.sexo), semIdade ? kNull : N(d.months),
                 D(AddDays(date, -std::floor(d.months * 30.44) - 3)), d.raca ? N(d.raca) : kNull,
                 N(d.desclassificado ? 1 : 0)});
      if (d.desclassificado) histDia_->Add({N(++ids_.histDia), N(d.id), T("DOC-VENC"), T("NE")});
      ++summary_.documents;
    }
  };

  bool firstLot = true;
  while (remaining > 0) {
    // The demo day has at least three lots per company, so that the schedule moves on.
    const int largest = today && heads >= 30 ? std::max(10, heads / 3) : 40;
    // With 100 heads on the demo day the cap is 33, so a lot has 10 to 33 animals. On other days,
    // or with fewer than 30 heads, the cap is 40.
    int size = std::min(remaining, rng_.Int(10, std::max(10, std::min(40, largest))));
    // A rest of fewer than 8 joins this lot instead of forming a tiny one: with 45 left and a size
    // of 40, the lot takes all 45. A lot can thus reach 47.
    if (remaining - size < 8) size = remaining;
    remaining -= size;
    ++numeroLote;

    const int64_t idOrdem = ++ids_.ordem;
    const int produtor = newOrder(idOrdem, true);
    // The demo day's first lots have fixed destinations, so that every rule has its lot.
    static const int kHoje1[] = {kUE, kCN, kLT, kHL}, kHoje2[] = {kUE, kMI, kHL, kCN};
    // The first four lots of the demo day read the fixed lists, the others draw. The limit of 4 is
    // the length of those lists and must follow it.
    const int idDestino = today && numeroLote <= 4 ? (empresa == 1 ? kHoje1 : kHoje2)[numeroLote - 1]
                                                   : rng_.Pick(empresa == 1 ? destinos1 : destinos2);
    // The demo day's first lot is nearly all male: 30 animals give 26 males and 4 females. In a
    // very small lot half the size is the floor. Other lots draw between a third and all.
    const int machos = firstLot && today ? std::max(size - 4, size / 2) : rng_.Int(size / 3, size);
    const int femeas = size - machos;
    // One male species for the whole lot: Boi 60% of the time, Novilho 28% and Touro 12%.
    const int especieM = rng_.Chance(0.6) ? kBoi : (rng_.Chance(0.7) ? kNovilho : kTouro);
    const int especieF = rng_.Chance(0.5) ? kVaca : kNovilha;
    // The demo day's first lot must have a single reception. The designed cases are chosen by
    // position among the reception's documents and found again by position in the lot's list, and
    // the two agree only when there is one reception.
    const int recepcoes = today && firstLot ? 1 : (rng_.Chance(0.25) ? 2 : 1);

    const int64_t idLote = ++ids_.lote;
    ++summary_.lots;
    // The second company's third lot is number 203. The two ranges stay apart while company 1 has
    // no more than 100 lots in a day. Only lots for UE and CN are marked RASTREADO.
    lote_->Add({N(idLote), N(100 * empresa + numeroLote), D(date), N(numeroLote), N(idOrdem), N(idDestino),
                N(idDestino == kUE || idDestino == kCN ? 1 : 0), N(produtor), N(rng_.Int(1, 24)),
                T("ET-" + Pad(idLote, 8))});
    if (machos) itemOrdem_->Add({N(++ids_.itemOrdem), N(idOrdem), N(especieM), N(machos)});
    if (femeas) itemOrdem_->Add({N(++ids_.itemOrdem), N(idOrdem), N(especieF), N(femeas)});

    std::vector<Doc> lotDocs;
    for (int r = 0; r < recepcoes; ++r) {
      const int64_t idReceb = ++ids_.receb;
      receb_->Add({N(idReceb), N(idOrdem), N(rng_.Int(1, 20)), D(AddDays(date, -1))});
      // The second reception takes the rest, so nothing is lost on odd numbers: 13 males become 6
      // and 7.
      const int m = recepcoes == 1 ? machos : (r == 0 ? machos / 2 : machos - machos / 2);
      const int f = recepcoes == 1 ? femeas : (r == 0 ? femeas / 2 : femeas - femeas / 2);
      std::vector<Doc> docs;
      for (auto [especie, qty] : {std::pair{especieM, m}, std::pair{especieF, f}}) {
        // A lot may have no females, and a small one no males or too few to split; no row is
        // written for zero animals.
        if (qty == 0) continue;
        const int64_t idItem = ++ids_.itemReceb;
        itemReceb_->Add({N(idItem), N(idReceb), N(especie), N(qty)});
        curral_->Add({N(++ids_.curral), N(idLote), N(idItem), T("C" + Pad(rng_.Int(1, 40), 2)), N(qty)});
        makeDocs(especie, qty, idReceb, docs);
      }
      // Designed cases of the demo day, in the first lots of each company.
      if (today && empresa == 1 && firstLot && r == 0 && docs.size() > 8) {
        docs[4].desclassificado = true;  // a document with pre-slaughter history
        Example("D.I.A. com histórico pré-abate (DOC-VENC)", docs[4].numero);
        // Remembered here and given to a document of the next lot below, so two lots of one day
        // hold documents with the same six digits.
        todaySharedPart_ = Part(docs[5].numero);
        Example("Parte SISBOV ambígua (dois D.I.A.s do dia)", todaySharedPart_);
        for (int i : {6, 7, 8})
          Example(std::string("Registro de curral difere em ") + (i == 6 ? "sexo" : i == 7 ? "faixa" : "raça"),
                  docs[i].numero);
      } else if (today && empresa == 1 && numeroLote == 2 && r == 0 && !docs.empty() && !todaySharedPart_.empty()) {
        SetPart(docs[0], todaySharedPart_);
      }
      if (today && empresa == 2 && firstLot && r == 0 && docs.size() > 4 && !olderSharedPart_.empty()) {
        // shares its SISBOV part with an old, never registered document: the newest wins
        SetPart(docs[3], olderSharedPart_);  // the first three are registered already
        Example("Parte SISBOV repetida numa data antiga (vale a mais recente)", olderSharedPart_);
      }
      // The second lot of company 1 has a disqualified GTA on the demo day. Elsewhere the chance
      // is 0.5%, and here the || skips that draw.
      const bool gtaDesclassificado = today && empresa == 1 && numeroLote == 2 && r == 0;
      // Comes after the designed changes above, which would otherwise miss the rows.
      writeDocs(docs, ++ids_.gta, idReceb, idLote, gtaDesclassificado || rng_.Chance(0.005));
      lotDocs.insert(lotDocs.end(), docs.begin(), docs.end());
    }
    // Pen registrations that differ from the document in sex, band or breed.
    for (size_t i = 0; i < lotDocs.size(); ++i) {
      const Doc& d = lotDocs[i];
      const bool designed = today && empresa == 1 && firstLot && (i == 6 || i == 7 || i == 8);
      if (!designed && !rng_.Chance(0.03)) continue;
      // Positions 6, 7 and 8 become kinds 0, 1 and 2, for sex, band and breed, in the order
      // announced by the examples above.
      const int kind = designed ? static_cast<int>(i - 6) : rng_.Int(0, 2);
      const char* sexo = kind == 0 ? (d.sexo[0] == 'M' ? "F" : "M") : d.sexo;
      // Moves on to the next band and from 5 back to 1, so the result differs from the document's.
      // The age in months written below stays the document's own.
      const int band = kind == 1 ? (BandOf(d.months) % 5) + 1 : BandOf(d.months);
      // Same idea: 6 goes back to 1, and a document without a breed also gets 1.
      const int raca = kind == 2 ? (d.raca % 6) + 1 : d.raca;
      regCurral_->Add({N(++ids_.regCurral), N(idLote), N(d.id), T(sexo), N(band), N(d.months),
                       raca ? N(raca) : kNull});
    }

    // Slaughter: whole lots on past days, three animals of the first lot on the demo day.
    const size_t abatidos = today ? (firstLot ? std::min<size_t>(3, lotDocs.size()) : 0) : lotDocs.size();
    const bool disqualifyingDestination = idDestino == kUE || idDestino == kCN || idDestino == kHL;
    for (size_t i = 0; i < abatidos; ++i) {
      const Doc& d = lotDocs[i];
      // Runs on through all lots of the company's day, starting at 1; the time, badge and station
      // below depend on it.
      ++sequencia;
      const int64_t idRegistro = ++ids_.registro;
      // Not on the demo day, where the && also skips the draw. Such a record has the acronym in
      // place of the tag number and no document id.
      const bool sigla = !today && rng_.Chance(0.02);  // tag lost: registered by its acronym
      std::vector<std::pair<std::string, std::string>> anomalias;  // (reason, point)
      std::string resultado = sigla ? "NR" : "EX";
      if (!sigla && disqualifyingDestination) {
        // Band 4 starts above 36 months. Only company 1 gets this reason, and not for its HL lots.
        if (idDestino != kHL && BandOf(d.months) >= 4 && empresa == 1) anomalias.push_back({"CRONO", "CAL"});
        if (rng_.Chance(0.03)) anomalias.push_back({idDestino == kCN ? "I#D.I.A." : "S#D.I.A.", "CAL"});
        if (d.desclassificado) anomalias.push_back({"DOC-VENC", "CUR"});
        // Any reason found up to this point turns the result to NE. The order matters: the bruise
        // below is added afterwards and leaves the result as it is.
        if (!anomalias.empty()) resultado = "NE";
      }
      if (rng_.Chance(0.04)) anomalias.push_back({"CONTUSAO", "CAL"});
      const Raca* raca = d.raca ? &kRacas[d.raca - 1] : nullptr;
      // Company 1 reuses 900 badges: sequence 1 carries 002, 899 carries 900 and 900 carries 001.
      // Company 2 has one badge per animal, in four digits.
      const std::string cracha = empresa == 1 ? Pad(sequencia % 900 + 1, 3) : Pad(sequencia, 4);
      // A braced list is evaluated from left to right, so the draws inside it have a fixed order;
      // moving them into plain function arguments would lose that. On the demo day the count
      // passed to JaRegistrado goes 3, 2, 1 for three animals.
      registro_->Add({N(idRegistro), D(date), N(empresa), T(cracha), T(sigla ? "SB" : d.numero),
                      sigla ? kNull : N(d.id), N(idLote), N(sequencia), T(d.sexo), N(BandOf(d.months)),
                      N(d.months), d.raca ? N(d.raca) : kNull, T(resultado), N(rng_.Chance(0.05) ? 1 : 0),
                      N(raca && raca->linha ? raca->linha : 1), N(d.especie), empresa == 1 ? N(d.recebimento) : kNull,
                      comRfid ? T("982000" + Pad(++ids_.rfid, 9)) : kNull, empresa == 1 ? N(rng_.Int(1, 4)) : kNull,
                      empresa == 1 ? N(rng_.Int(1, 3)) : kNull,
                      Value(today ? JaRegistrado(HoraDoAbate(date, sequencia, o_.animalsPerDay), date, o_.now,
                                                 static_cast<int>(abatidos - i))
                                  : HoraDoAbate(date, sequencia, o_.animalsPerDay)),
                      T(kEstacoesDemo[sequencia % 3])});
      ++summary_.records;
      for (const auto& [motivo, ponto] : anomalias) {
        const bool semResultado = motivo == "CRONO";
        // CRONO is stored without a result. CONTUSAO in a China lot keeps EX even when another
        // reason made the animal NE; each other row repeats the animal's final result.
        historico_->Add({N(++ids_.historico), N(idRegistro), T(motivo), T(ponto),
                         semResultado ? kNull : T(motivo == "CONTUSAO" && idDestino == kCN ? "EX" : resultado)});
        ++summary_.anomalies;
      }
    }
    firstLot = false;
  }

  // Cattle received but not slaughtered here: their documents stay unregistered.
  const int64_t idOrdem = ++ids_.ordem;
  newOrder(idOrdem, false);
  const int64_t idReceb = ++ids_.receb;
  // Received two days before the date, where the cattle of the lots arrive one day before.
  receb_->Add({N(idReceb), N(idOrdem), N(rng_.Int(1, 20)), D(AddDays(date, -2))});
  std::vector<Doc> docs;
  const int64_t idItem = ++ids_.itemReceb;
  itemReceb_->Add({N(idItem), N(idReceb), N(kBoi), N(heads)});
  makeDocs(kBoi, heads, idReceb, docs);
  // Set once, by the first call of the load, which is company 1 on the oldest day. Later calls
  // find it filled.
  if (olderSharedPart_.empty() && !docs.empty()) olderSharedPart_ = Part(docs[0].numero);
  // The 0 stands for no lot. With no lot and no records, these documents are known but not
  // slaughtered.
  writeDocs(docs, ++ids_.gta, idReceb, 0, false);
}

}  // namespace

namespace {

// Returns a copy with the date cut to midnight, since the days of the plant are reached by adding
// whole days to it. The minimum of 2 animals gives each company at least one.
DemoOptions Checked(const DemoOptions& options) {
  if (options.days < 1) throw MorvaError("--days deve ser pelo menos 1");
  if (options.animalsPerDay < 2) throw MorvaError("--animals-per-day deve ser pelo menos 2");
  DemoOptions o = options;
  o.date = o.date.DateOnly();
  return o;
}

}  // namespace

// For a database that has its tables but no plant yet: nothing is created or cleared here. The
// options are checked before the transaction starts, so a wrong one does not touch the database.
// An error in Run leaves before the commit.
DemoSummary LoadDemoPlant(db::Connection& connection, const DemoOptions& options,
                          const std::function<void(const std::string&)>& progress) {
  const DemoOptions o = Checked(options);
  db::Transaction tx(connection);
  const DemoSummary s = Plant(connection, o).Run(progress);
  tx.Commit();
  return s;
}

// Creates the tables if they are missing, replaces a loaded plant only when asked to, and fills
// tables that are there but hold no company. Returns nothing when an existing plant is kept.
std::optional<DemoSummary> LoadDemoDatabase(db::Connection& connection, const std::string& rolePassword,
                                            const DemoOptions& options, ExistingPlant existing,
                                            const std::function<void(const std::string&)>& progress) {
  const DemoOptions o = Checked(options);
  // Opened before the checks below, so that what they find still holds when the plant is written.
  db::Transaction tx = BeginLoad(connection);
  // The companies are counted only when the schema exists, as the query would fail without its
  // table. A schema with no company passes through both branches and is filled as it stands.
  if (!HasHostSchema(connection)) {
    CreateHostSchema(connection, rolePassword, false);
  } else if (connection.Query("SELECT COUNT(*) FROM MORVA_FIS.EMPRESA").FieldValue(0).ToInt64() > 0) {
    // Leaves without a commit; nothing has been written so far.
    if (existing == ExistingPlant::Keep) return std::nullopt;
    if (existing == ExistingPlant::Refuse)
      throw MorvaError("O banco já tem uma planta carregada; use --force para recriá-lo");
    // Reached only when the caller chose neither to keep nor to refuse. The old tables are
    // recreated in the same transaction as the new load, so the replacement is committed as a
    // whole.
    CreateHostSchema(connection, rolePassword, true);
  }
  const DemoSummary s = Plant(connection, o).Run(progress);
  tx.Commit();
  return s;
}

}  // namespace morva::hostdb
