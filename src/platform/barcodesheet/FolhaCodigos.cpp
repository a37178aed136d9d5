#include "platform/barcodesheet/FolhaCodigos.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <memory>

#include "platform/barcode/ContextoGrafico.h"
#include "platform/barcode/PinturaSimbolo.h"
#include "platform/barcode/SimboloZint.h"
#include "platform/core/MorvaError.h"

namespace morva::barcodesheet {
namespace {

// Millimetres of the page.
constexpr double kLargura = 210, kAltura = 297, kMargem = 12, kEntreColunas = 6;
constexpr double kModulo = 0.33, kModuloMinimo = 0.19, kAlturaBarras = 10, kZonaQuieta = 10;  // modules
constexpr double kCabecalho = 20, kTituloSecao = 8, kRodape = 8;
// A cell: its caption (as many lines as it needs), the bars, the code's text, a gap.
constexpr double kEntreLegendaEBarras = 0.8, kTextoCodigo = 4.5, kEntreCelulas = 2.5;
constexpr double kLegendaMaior = 3.6, kLegendaMenor = 2.4;  // caption sizes tried, one line first
const char* kFamilia = "DejaVu Sans";
constexpr double kDpi = 600;
constexpr double kPontosPorMm = kDpi / 25.4;

QFont Fonte(double mm, bool negrito) {
  QFont f(kFamilia);
  f.setPixelSize(static_cast<int>(mm * kPontosPorMm + 0.5));
  f.setBold(negrito);
  return f;
}

// Text in a box of the page (millimetres), `mm` high: drawn in the device's own dots, where a
// font size means what it says (the page's millimetre scale would multiply it).
void Escreve(QPainter& p, const QRectF& caixa, int alinhamento, const QString& texto, double mm, bool negrito) {
  constexpr double k = kPontosPorMm;
  p.save();
  p.scale(1 / k, 1 / k);
  p.setFont(Fonte(mm, negrito));
  p.setPen(Qt::black);
  p.drawText(QRectF(caixa.x() * k, caixa.y() * k, caixa.width() * k, caixa.height() * k), alinhamento, texto);
  p.restore();
}

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// How a caption is drawn whole in a column: on one line at the largest size that fits, else
// wrapped at words (or anywhere, for a word wider than the column) at the smallest size; never
// cut, however long.
struct Legenda {
  double mm = kLegendaMaior;
  int flags = Qt::AlignLeft | Qt::AlignTop;
  double altura = 0;  // millimetres
};

Legenda MedeLegenda(const QString& texto, double largura) {
  Legenda l;
  const double w = largura * kPontosPorMm;
  for (double mm = kLegendaMaior; mm >= kLegendaMenor - 1e-9; mm -= 0.2) {
    const QFontMetricsF m(Fonte(mm, true));
    if (m.horizontalAdvance(texto) <= w) {
      l.mm = mm;
      l.altura = m.height() / kPontosPorMm;
      return l;
    }
  }
  l.mm = kLegendaMenor;
  l.flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextWrapAnywhere;
  const QFontMetricsF m(Fonte(l.mm, true));
  l.altura = m.boundingRect(QRectF(0, 0, w, 1e9), l.flags, texto).height() / kPontosPorMm;
  return l;
}

struct Celula {
  barcode::SimboloZint simbolo;
  const CodigoFolha* codigo = nullptr;
  Legenda legenda;
};

class Pagina {
 public:
  Pagina(QPainter& p, const FolhaCodigos& f, int total, int colunas)
      : p_(p), folha_(f), total_(total), colunas_(colunas) {}

  double LarguraColuna() const { return (kLargura - 2 * kMargem - (colunas_ - 1) * kEntreColunas) / colunas_; }

  void Inicia(int numero) {
    numero_ = numero;
    y_ = kMargem;
    const double largura = kLargura - 2 * kMargem;
    const int esquerda = Qt::AlignLeft | Qt::AlignVCenter;
    Escreve(p_, QRectF(kMargem, y_, largura, 8), esquerda, Q(folha_.titulo), 5, true);
    Escreve(p_, QRectF(kMargem, y_ + 8, largura, 6), esquerda, Q(folha_.subtitulo), 3.5, false);
    p_.setPen(QPen(Qt::black, 0.3));
    p_.drawLine(QPointF(kMargem, y_ + kCabecalho - 4), QPointF(kLargura - kMargem, y_ + kCabecalho - 4));
    Escreve(p_, QRectF(kMargem, kAltura - kMargem - 5, largura, 5), Qt::AlignRight | Qt::AlignVCenter,
            QStringLiteral("Página %1 de %2").arg(numero_).arg(total_), 3, false);
    y_ += kCabecalho;
  }

  void Avanca(double mm) { y_ += mm; }

  void Secao(const QString& titulo) {
    Escreve(p_, QRectF(kMargem, y_, kLargura - 2 * kMargem, kTituloSecao - 2), Qt::AlignLeft | Qt::AlignBottom,
            titulo, 4.2, true);
    y_ += kTituloSecao;
  }

  // `legenda`: the row's tallest caption, so that the bars of a row stand level.
  void Codigo(const Celula& c, int coluna, double legenda) {
    const double largura = LarguraColuna();
    const double x = kMargem + coluna * (largura + kEntreColunas);
    Escreve(p_, QRectF(x, y_, largura, c.legenda.altura + 1), c.legenda.flags, Q(c.codigo->legenda), c.legenda.mm,
            true);
    // The narrowest module a scanner still reads; a code that does not fit even so was refused.
    const double modulo = std::min(kModulo, largura / (c.simbolo.largura + 2 * kZonaQuieta));
    const double barras = y_ + legenda + kEntreLegendaEBarras;
    p_.setBrush(Qt::black);
    barcode::DesenhaSimbolo(p_, c.simbolo, x + kZonaQuieta * modulo, barras, modulo, kAlturaBarras);
    Escreve(p_, QRectF(x + kZonaQuieta * modulo, barras + kAlturaBarras + 0.5, largura, kTextoCodigo - 0.5),
            Qt::AlignLeft | Qt::AlignVCenter, Q(c.codigo->codigo), 3, false);
  }

 private:
  QPainter& p_;
  const FolhaCodigos& folha_;
  int total_ = 1, numero_ = 1, colunas_ = 2;
  double y_ = 0;
};

double AlturaLinha(double legenda) { return legenda + kEntreLegendaEBarras + kAlturaBarras + kTextoCodigo + kEntreCelulas; }

// Lays the sheet out; with a painter, draws it too. Returns the number of pages. Sections
// follow one another on the same page; a section that goes on to the next page repeats its
// title there, marked "(continuação)".
int Compoe(const FolhaCodigos& folha, const std::vector<std::vector<Celula>>& celulas, int colunas, QPainter* p,
           QPdfWriter* escritor, int total) {
  std::unique_ptr<Pagina> pagina;
  int paginas = 1;
  double y = kMargem + kCabecalho;
  auto cabe = [&](double mm) { return kAltura - kMargem - kRodape - y >= mm; };
  auto nova = [&] {
    ++paginas;
    y = kMargem + kCabecalho;
    if (p) {
      escritor->newPage();
      pagina->Inicia(paginas);
    }
  };
  auto titulo = [&](const QString& t) {
    if (p) pagina->Secao(t);
    y += kTituloSecao;
  };
  if (p) {
    pagina = std::make_unique<Pagina>(*p, folha, total, colunas);
    pagina->Inicia(1);
  }
  for (size_t s = 0; s < folha.secoes.size(); ++s) {
    const SecaoFolha& secao = folha.secoes[s];
    const std::vector<Celula>& cel = celulas[s];
    if (cel.empty()) continue;
    auto legendaDaLinha = [&](size_t i) {
      double h = 0;
      for (size_t j = i; j < std::min(cel.size(), i + static_cast<size_t>(colunas)); ++j)
        h = std::max(h, cel[j].legenda.altura);
      return h;
    };
    // A section's title never stands alone at the foot of a page.
    if (!cabe(kTituloSecao + AlturaLinha(legendaDaLinha(0)))) nova();
    titulo(Q(secao.titulo));
    for (size_t i = 0; i < cel.size(); i += static_cast<size_t>(colunas)) {
      const double legenda = legendaDaLinha(i);
      if (!cabe(AlturaLinha(legenda))) {
        nova();
        titulo(Q(secao.titulo) + QStringLiteral(" (continuação)"));
      }
      if (p) {
        for (int c = 0; c < colunas && i + static_cast<size_t>(c) < cel.size(); ++c)
          pagina->Codigo(cel[i + static_cast<size_t>(c)], c, legenda);
        pagina->Avanca(AlturaLinha(legenda));
      }
      y += AlturaLinha(legenda);
    }
  }
  return paginas;
}

double LarguraColuna(int colunas) { return (kLargura - 2 * kMargem - (colunas - 1) * kEntreColunas) / colunas; }

}  // namespace

std::string FolhaPdf(const FolhaCodigos& folha) {
  // Every code first: a sheet with one that cannot be scanned is not made at all.
  std::vector<std::vector<barcode::SimboloZint>> simbolos;
  size_t maisLargo = 0;
  for (const SecaoFolha& secao : folha.secoes) {
    simbolos.emplace_back();
    for (const CodigoFolha& c : secao.codigos) {
      simbolos.back().push_back(barcode::CodificaSimbolo(barcode::Simbologia::Code128, c.codigo));
      maisLargo = std::max(maisLargo, static_cast<size_t>(simbolos.back().back().largura));
      if (LarguraColuna(2) / (simbolos.back().back().largura + 2 * kZonaQuieta) < kModuloMinimo)
        throw MorvaError("O código \"" + c.codigo + "\" é longo demais para a coluna da folha");
    }
  }
  // Three columns when every code still gets a module a scanner reads well there, else two.
  const int colunas = LarguraColuna(3) / (static_cast<double>(maisLargo) + 2 * kZonaQuieta) >= 0.25 ? 3 : 2;
  barcode::GaranteContextoGrafico();
  std::vector<std::vector<Celula>> celulas;
  for (size_t s = 0; s < folha.secoes.size(); ++s) {
    celulas.emplace_back();
    for (size_t i = 0; i < folha.secoes[s].codigos.size(); ++i) {
      const CodigoFolha& c = folha.secoes[s].codigos[i];
      celulas.back().push_back({std::move(simbolos[s][i]), &c, MedeLegenda(Q(c.legenda), LarguraColuna(colunas))});
    }
  }
  const int total = Compoe(folha, celulas, colunas, nullptr, nullptr, 0);
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter escritor(&buffer);
    escritor.setPageSize(QPageSize(QPageSize::A4));
    escritor.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    escritor.setResolution(static_cast<int>(kDpi));
    escritor.setTitle(Q(folha.titulo));
    escritor.setCreator(QStringLiteral("morva-hostdb"));
    QPainter p;
    if (!p.begin(&escritor)) throw MorvaError("Não foi possível compor a folha em PDF");
    p.scale(kDpi / 25.4, kDpi / 25.4);
    Compoe(folha, celulas, colunas, &p, &escritor, total);
    if (!p.end()) throw MorvaError("Não foi possível compor a folha em PDF");
  }
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace morva::barcodesheet
