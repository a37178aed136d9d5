#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controlpoint/ConfirmacaoAbate.h"
#include "hostdb/DemoPlant.h"
#include "platform/db/Connection.h"
#include "platform/db/Transaction.h"
#include "tests/support/AnimaisLote.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestDatabase.h"

namespace morva::test {

// What one run of morva-estacao-teste said (EstacaoTeste.cpp describes its lines).
struct SaidaEstacao {
  struct Confirmado {
    int64_t id = 0, sequencia = 0;
    std::string brinco;
  };
  std::vector<Confirmado> confirmados;
  std::vector<std::string> recusas;  // whole lines
  std::string emCurso;               // the last animal begun without an outcome ("" when none)
  bool pronta = false, fim = false;

  static SaidaEstacao Le(const std::string& texto) {
    SaidaEstacao s;
    std::istringstream in(texto);
    for (std::string linha; std::getline(in, linha);) {
      std::istringstream l(linha);
      std::string tipo, k;
      l >> tipo;
      if (tipo == "PRONTA") {
        s.pronta = true;
      } else if (tipo == "LENDO") {
        l >> k >> s.emCurso;
      } else if (tipo == "CONFIRMADO") {
        Confirmado c;
        l >> k >> c.id >> c.sequencia >> c.brinco;
        s.confirmados.push_back(c);
        s.emCurso.clear();
      } else if (tipo == "RECUSADO") {
        s.recusas.push_back(linha);
        s.emCurso.clear();
      } else if (tipo == "FIM") {
        s.fim = true;
      }
    }
    return s;
  }
};

// The demo plant (two days, 60 heads a day, EcoTrace not configured, comparing mode) with
// animals added to company 2's first lot of the day, whose lot follows the schedule and whose
// identification label is printed at this point; stations are morva-estacao-teste processes
// on it.
class EstacoesFixture : public BackendTest {
 protected:
  static constexpr int64_t kEmpresa = 2;
  static DateTime Dia() { return DateTime::FromDate(2026, 12, 15); }

  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    std::string pasta = (std::filesystem::temp_directory_path() / "morva-estacoes.XXXXXX").string();
    ASSERT_NE(mkdtemp(pasta.data()), nullptr);
    pasta_ = pasta;
    auto c = database_->OpenRaw();
    hostdb::DemoOptions o;
    o.date = Dia();
    o.days = 2;
    o.animalsPerDay = 60;
    hostdb::LoadDemoPlant(*c, o);
    // The station registers without the traceability service (its own tests cover it), and
    // compares sex, age and breed with the document, so that every anomaly row follows from
    // the document or from a reading.
    c->Execute("UPDATE MORVA_PEC.PARAMETROS SET MODO_DESCLASSIFICACAO_RASTREAB = 2 WHERE CODIGO_EMPRESA = :E",
               {{"E", Value(kEmpresa)}});
    c->Execute("DELETE FROM MORVA_MAT.INTEGRACAO_RECURSO");
    c->Execute("DELETE FROM MORVA_MAT.INTEGRACAO_API");
    lote_ = LoteDaEscala(*c, kEmpresa, Dia(), 1);
    const DataSet antes = c->Query("SELECT ID_REGISTRO_ABATE FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D",
                                   {{"D", Value(Dia())}});
    for (int r = 0; r < antes.RecordCount(); ++r) registrosDaPlanta_.insert(antes.ValueAt(r, 0).ToInt64());
  }
  void TearDown() override {
    std::error_code ec;
    if (!pasta_.empty()) std::filesystem::remove_all(pasta_, ec);
  }

  // Adds animals to the lot, each with the readings an operator makes for it and the anomaly
  // rows they must leave: every 7th document carries a pre-slaughter reason ("CUR"), every
  // 5th animal gets a manual disqualification, every 11th is typed female against its male
  // document (both "CAL"); a manual reason alone leaves the record's result "EX".
  std::vector<AnimalNovo> Adiciona(int quantidade) {
    auto novos = AdicionaAnimais(*database_->OpenRaw(), lote_, quantidade, 7);
    for (size_t i = 0; i < novos.size(); ++i) {
      Esperado e;
      if (novos[i].historico) {
        e.anomalias.insert("DOC-VENC/CUR/NE");
        e.resultado = "NE";
      }
      if (i % 5 == 2) {
        e.leituras += " DMCONTUSAO";
        e.anomalias.insert("CONTUSAO/CAL/NE");
      }
      if (i % 11 == 5) {
        e.leituras += " S2";
        e.anomalias.insert("S#D.I.A./CAL/NE");
        e.resultado = "NE";
      }
      esperado_[novos[i].numero] = e;
    }
    return novos;
  }

  // A readings file: one line per animal, its ear tag and further readings.
  std::string Leituras(const std::vector<std::string>& brincos, const std::string& nome) {
    const std::string arquivo = pasta_ + "/" + nome;
    std::ofstream f(arquivo);
    for (const std::string& b : brincos) f << b << esperado_.at(b).leituras << "\n";
    return arquivo;
  }
  std::string PortaEtiqueta(const std::string& nome) const { return pasta_ + "/" + nome; }

  std::vector<std::string> Estacao(const std::string& leituras, const std::string& portaEtiqueta) const {
    return {MORVA_ESTACAO_BIN, "--server", database_->params().server, "--company", std::to_string(kEmpresa),
            "--date", "2026-12-15", "--readings", leituras, "--label-port", portaEtiqueta};
  }

  // A readings file of the next `quantos` animals not registered yet.
  std::string ProximasLeituras(const std::string& nome, size_t quantos) {
    auto resto = NaoRegistrados();
    if (resto.size() > quantos) resto.resize(quantos);
    return Leituras(resto, nome);
  }

  // Waits for a station's run and gathers what its screen acknowledged and the animal it had in
  // flight; a refusal fails the test.
  static SaidaEstacao Colhe(ChildProcess& estacao, std::vector<SaidaEstacao::Confirmado>& confirmados,
                            std::set<std::string>& emCurso) {
    estacao.Wait();
    const SaidaEstacao s = SaidaEstacao::Le(estacao.output());
    confirmados.insert(confirmados.end(), s.confirmados.begin(), s.confirmados.end());
    if (!s.emCurso.empty()) emCurso.insert(s.emCurso);
    for (const std::string& r : s.recusas) ADD_FAILURE() << r;
    return s;
  }

  // The added animals not registered yet, in their order.
  std::vector<std::string> NaoRegistrados() {
    auto c = database_->Open();
    const DataSet q = c->Query("SELECT NUMERO_BRINCO FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D",
                               {{"D", Value(Dia())}});
    std::set<std::string> feitos;
    for (int r = 0; r < q.RecordCount(); ++r) feitos.insert(q.TextAt(r, 0));
    std::vector<std::string> resto;
    for (const auto& [brinco, e] : esperado_)
      if (!feitos.count(brinco)) resto.push_back(brinco);
    return resto;
  }

  bool Registrado(const std::string& brinco) {
    return !database_->Open()
                ->Query("SELECT 1 FROM MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D AND NUMERO_BRINCO = :B",
                        {{"D", Value(Dia())}, {"B", Value(brinco)}})
                .IsEmpty();
  }

  // What the database holds for the day, read under the sequence lock once every station
  // transaction still running (a killed station's included) has ended:
  // - every acknowledged confirmation is there, with its id, sequence and ear tag;
  // - every other record of an added animal is one whose station was killed while that
  //   animal was its last one begun (`emCurso`): committed, but not yet acknowledged;
  // - every record has exactly its anomaly rows (no half-written record);
  // - the company's sequences of the day are unique and run 1..n without a gap;
  // - on SQLite the file passes PRAGMA integrity_check.
  void Confere(const std::vector<SaidaEstacao::Confirmado>& confirmados, const std::set<std::string>& emCurso) {
    auto c = database_->Open();
    if (c->dialect() == db::Dialect::Sqlite) {
      const DataSet ic = c->Query("PRAGMA integrity_check");
      ASSERT_EQ(ic.RecordCount(), 1);
      EXPECT_EQ(ic.TextAt(0, 0), "ok");
    }
    db::Transaction tx(*c);
    c->LockForTransaction(controlpoint::TConfirmacaoAbate::ChaveSequencia(Dia(), kEmpresa));
    const DataSet r = c->Query(
        "SELECT ID_REGISTRO_ABATE, SEQUENCIA_ABATE, NUMERO_BRINCO, RESULTADO_CLASSIFICACAO FROM "
        "MORVA_PEC.REGISTRO_ABATE WHERE DATA_ABATE = :D AND CODIGO_EMPRESA = :E ORDER BY SEQUENCIA_ABATE",
        {{"D", Value(Dia())}, {"E", Value(kEmpresa)}});
    const DataSet h = c->Query(
        "SELECT H.ID_REGISTRO_ABATE, H.MOTIVO_DESCLASSIFICACAO, H.PONTO_CONTROLE, H.RESULTADO_CLASSIFICACAO "
        "FROM MORVA_PEC.HISTORICO_ANOMALIA H JOIN MORVA_PEC.REGISTRO_ABATE R ON R.ID_REGISTRO_ABATE = "
        "H.ID_REGISTRO_ABATE WHERE R.DATA_ABATE = :D",
        {{"D", Value(Dia())}});
    std::map<int64_t, std::multiset<std::string>> anomalias;
    for (int i = 0; i < h.RecordCount(); ++i)
      anomalias[h.ValueAt(i, 0).ToInt64()].insert(h.TextAt(i, 1) + "/" + h.TextAt(i, 2) + "/" + h.TextAt(i, 3));
    struct Linha {
      int64_t sequencia;
      std::string brinco;
    };
    std::map<int64_t, Linha> registros;
    for (int i = 0; i < r.RecordCount(); ++i) {
      const int64_t id = r.ValueAt(i, 0).ToInt64();
      EXPECT_EQ(r.ValueAt(i, 1).ToInt64(), i + 1) << "sequences of the day, at record " << id;
      registros[id] = {r.ValueAt(i, 1).ToInt64(), r.TextAt(i, 2)};
      if (registrosDaPlanta_.count(id)) continue;
      const auto e = esperado_.find(r.TextAt(i, 2));
      if (e == esperado_.end()) {
        ADD_FAILURE() << "record " << id << " of an animal no station read: " << r.TextAt(i, 2);
        continue;
      }
      const std::multiset<std::string> tem(anomalias[id].begin(), anomalias[id].end());
      EXPECT_EQ(tem, std::multiset<std::string>(e->second.anomalias.begin(), e->second.anomalias.end()))
          << "anomaly rows of record " << id;
      EXPECT_EQ(r.TextAt(i, 3), e->second.resultado) << "record " << id;
    }
    std::set<std::string> reconhecidos;
    for (const auto& k : confirmados) {
      EXPECT_TRUE(reconhecidos.insert(k.brinco).second) << k.brinco << " acknowledged twice";
      const auto it = registros.find(k.id);
      if (it == registros.end()) {
        ADD_FAILURE() << "acknowledged record " << k.id << " (" << k.brinco << ") is missing";
        continue;
      }
      EXPECT_EQ(it->second.sequencia, k.sequencia) << "record " << k.id;
      EXPECT_EQ(it->second.brinco, k.brinco) << "record " << k.id;
    }
    for (const auto& [id, l] : registros) {
      if (!registrosDaPlanta_.count(id) && !reconhecidos.count(l.brinco)) {
        EXPECT_TRUE(emCurso.count(l.brinco)) << "record " << id << " (" << l.brinco << ") was never acknowledged";
      }
    }
    tx.Rollback();
  }

  struct Esperado {
    std::string leituras;  // after the ear tag
    std::string resultado = "EX";
    std::set<std::string> anomalias;
  };
  std::string pasta_;
  int64_t lote_ = 0;
  std::set<int64_t> registrosDaPlanta_;
  std::map<std::string, Esperado> esperado_;  // by ear tag
};

}  // namespace morva::test
