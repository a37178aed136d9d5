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
constexpr double kLargura = 210, kAltura = 297, kMargem = 12, kEntreColunas = 8;
constexpr double kModulo = 0.33, kModuloMinimo = 0.19, kAlturaBarras = 10, kZonaQuieta = 10;  // modules
constexpr double kCabecalho = 20, kTituloSecao = 9, kCelula = 25, kRodape = 8;
const char* kFamilia = "DejaVu Sans";
constexpr double kDpi = 600;

// Text in a box of the page (millimetres), `mm` high: drawn in the device's own dots, where a
// font size means what it says (the page's millimetre scale would multiply it).
void Escreve(QPainter& p, const QRectF& caixa, int alinhamento, const QString& texto, double mm, bool negrito) {
  constexpr double k = kDpi / 25.4;
  QFont f(kFamilia);
  f.setPixelSize(static_cast<int>(mm * k + 0.5));
  f.setBold(negrito);
  p.save();
  p.scale(1 / k, 1 / k);
  p.setFont(f);
  p.setPen(Qt::black);
  p.drawText(QRectF(caixa.x() * k, caixa.y() * k, caixa.width() * k, caixa.height() * k), alinhamento, texto);
  p.restore();
}

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

struct Celula {
  barcode::SimboloZint simbolo;
  const CodigoFolha* codigo = nullptr;
};

class Pagina {
 public:
  Pagina(QPainter& p, const FolhaCodigos& f, int total) : p_(p), folha_(f), total_(total) {}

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

  void Secao(const std::string& titulo) {
    Escreve(p_, QRectF(kMargem, y_, kLargura - 2 * kMargem, kTituloSecao - 2), Qt::AlignLeft | Qt::AlignBottom,
            Q(titulo), 4.2, true);
    y_ += kTituloSecao;
  }

  void Codigo(const Celula& c, int coluna) {
    const double largura = (kLargura - 2 * kMargem - kEntreColunas) / 2;
    const double x = kMargem + coluna * (largura + kEntreColunas);
    Escreve(p_, QRectF(x, y_, largura, 5), Qt::AlignLeft | Qt::AlignVCenter, Q(c.codigo->legenda), 3.6, true);
    // The narrowest module a scanner still reads; a code that does not fit even so was refused.
    const double modulo = std::min(kModulo, largura / (c.simbolo.largura + 2 * kZonaQuieta));
    p_.setBrush(Qt::black);
    barcode::DesenhaSimbolo(p_, c.simbolo, x + kZonaQuieta * modulo, y_ + 6, modulo, kAlturaBarras);
    Escreve(p_, QRectF(x + kZonaQuieta * modulo, y_ + 6 + kAlturaBarras + 0.5, largura, 4),
            Qt::AlignLeft | Qt::AlignVCenter, Q(c.codigo->codigo), 3, false);
  }

 private:
  QPainter& p_;
  const FolhaCodigos& folha_;
  int total_ = 1, numero_ = 1;
  double y_ = 0;
};

// Lays the sheet out; with a painter, draws it too. Returns the number of pages.
int Compoe(const FolhaCodigos& folha, const std::vector<std::vector<Celula>>& celulas, QPainter* p,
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
  if (p) {
    pagina = std::make_unique<Pagina>(*p, folha, total);
    pagina->Inicia(1);
  }
  for (size_t s = 0; s < folha.secoes.size(); ++s) {
    const SecaoFolha& secao = folha.secoes[s];
    if (secao.codigos.empty()) continue;
    // A section's title never stands alone at the foot of a page.
    if (!cabe(kTituloSecao + kCelula)) nova();
    if (p) pagina->Secao(secao.titulo);
    y += kTituloSecao;
    for (size_t i = 0; i < celulas[s].size(); i += 2) {
      if (!cabe(kCelula)) nova();
      if (p) {
        pagina->Codigo(celulas[s][i], 0);
        if (i + 1 < celulas[s].size()) pagina->Codigo(celulas[s][i + 1], 1);
        pagina->Avanca(kCelula);
      }
      y += kCelula;
    }
  }
  return paginas;
}

}  // namespace

std::string FolhaPdf(const FolhaCodigos& folha) {
  // Every code first: a sheet with one that cannot be scanned is not made at all.
  const double largura = (kLargura - 2 * kMargem - kEntreColunas) / 2;
  std::vector<std::vector<Celula>> celulas;
  for (const SecaoFolha& secao : folha.secoes) {
    celulas.emplace_back();
    for (const CodigoFolha& c : secao.codigos) {
      Celula cel{barcode::CodificaSimbolo(barcode::Simbologia::Code128, c.codigo), &c};
      if (largura / (cel.simbolo.largura + 2 * kZonaQuieta) < kModuloMinimo)
        throw MorvaError("O código \"" + c.codigo + "\" é longo demais para a coluna da folha");
      celulas.back().push_back(std::move(cel));
    }
  }
  barcode::GaranteContextoGrafico();
  const int total = Compoe(folha, celulas, nullptr, nullptr, 0);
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
    Compoe(folha, celulas, &p, &escritor, total);
    if (!p.end()) throw MorvaError("Não foi possível compor a folha em PDF");
  }
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace morva::barcodesheet
