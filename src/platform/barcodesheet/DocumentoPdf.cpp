/*
 * Lays out HTML as an A4 PDF in memory and returns its bytes. A QTextDocument splits the text into
 * pages the size of the printable area less a footer strip, and a painter then draws each page
 * with its footer and page number. Everything is measured in pixels of the PDF writer at 300 dpi.
 */
#include "platform/barcodesheet/DocumentoPdf.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

#include "platform/barcode/ContextoGrafico.h"
#include "platform/core/MorvaError.h"

namespace morva::barcodesheet {

std::string DocumentoPdf(const std::string& html, const std::string& titulo, const std::string& rodape) {
  // Must precede the fonts and the painter below, which need a Qt GUI application.
  barcode::GaranteContextoGrafico();
  constexpr int kDpi = 300;
  constexpr double kMargem = 15, kRodape = 8;  // mm
  QByteArray bytes;
  {
    // This inner block ends the writer and closes the buffer before the bytes are copied out.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter escritor(&buffer);
    escritor.setPageSize(QPageSize(QPageSize::A4));
    escritor.setPageMargins(QMarginsF(kMargem, kMargem, kMargem, kMargem), QPageLayout::Millimeter);
    escritor.setResolution(kDpi);
    escritor.setTitle(QString::fromStdString(titulo));
    escritor.setCreator(QStringLiteral("morva"));
    const QRect area = escritor.pageLayout().paintRectPixels(kDpi);
    // About 11.81 pixels per millimetre, so the 8 mm footer strip takes about 94 pixels.
    const double pontosPorMm = kDpi / 25.4;
    const double alturaRodape = kRodape * pontosPorMm;

    QTextDocument doc;
    // Point sizes are the printer's: the layout measures on the PDF's own device.
    doc.documentLayout()->setPaintDevice(&escritor);
    QFont fonte(QStringLiteral("DejaVu Sans"));
    fonte.setPointSizeF(9);
    doc.setDefaultFont(fonte);
    // The writer already applies the page margins; the document's own would add to them.
    doc.setDocumentMargin(0);
    doc.setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    const QSizeF pagina(area.width(), area.height() - alturaRodape);
    doc.setPageSize(pagina);
    // Counted after the font, text and page size are set, since each of them changes the page
    // breaks.
    const int total = doc.pageCount();

    QPainter p;
    if (!p.begin(&escritor)) throw MorvaError("Não foi possível compor o documento em PDF");
    QFont pe(QStringLiteral("DejaVu Sans"));
    pe.setPointSizeF(7.5);
    for (int i = 0; i < total; ++i) {
      // begin() already opened the first page, so a new one is requested only from the second on.
      if (i > 0 && !escritor.newPage()) throw MorvaError("Não foi possível compor o documento em PDF");
      p.save();
      // The document is one tall column: page i starts at i * height and is shifted up to the top
      // of the sheet. The restore below undoes this for the footer.
      p.translate(0, -i * pagina.height());
      doc.drawContents(&p, QRectF(0, i * pagina.height(), pagina.width(), pagina.height()));
      p.restore();
      p.setFont(pe);
      p.setPen(Qt::black);
      const QString texto = QString::fromStdString(rodape) + QStringLiteral(" - Página %1 de %2").arg(i + 1).arg(total);
      // The footer fills the lower 70% of its strip, leaving 2.4 of the 8 mm as a gap under the
      // text.
      p.drawText(QRectF(0, area.height() - alturaRodape * 0.7, area.width(), alturaRodape * 0.7),
                 Qt::AlignRight | Qt::AlignVCenter, texto);
    }
    if (!p.end()) throw MorvaError("Não foi possível compor o documento em PDF");
  }
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace morva::barcodesheet
