#include "app/llm/MarkdownAnswer.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QTextImageFormat>
#include <algorithm>
#include <vector>

namespace pdft {

namespace {

// Heading sizes by level (1 to 4); deeper levels as level 4.
double HeadingSize(int ALevel) {
  switch (ALevel) {
    case 1: return 18;
    case 2: return 16;
    case 3: return 14;
    default: return 12;
  }
}

constexpr double BodySize = 10;

bool IsCodeBlock(const QTextBlock& ABlock) {
  const QTextBlockFormat f = ABlock.blockFormat();
  return f.hasProperty(QTextFormat::BlockCodeFence) || f.hasProperty(QTextFormat::BlockCodeLanguage) ||
         f.nonBreakableLines();
}

// A picture becomes its address as a link: nothing is fetched, and the reader still sees
// where it points.
void ReplacePictures(QTextDocument& ADocument) {
  struct TPicture {
    int Position;
    QString Name;
    QTextCharFormat Format;
  };
  std::vector<TPicture> Pictures;
  for (QTextBlock b = ADocument.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment fr = it.fragment();
      if (!fr.charFormat().isImageFormat()) continue;
      // One object replacement character per picture.
      for (int i = 0; i < fr.length(); ++i)
        Pictures.push_back({fr.position() + i, fr.charFormat().toImageFormat().name(), fr.charFormat()});
    }
  // From the end, so earlier positions stay valid.
  for (auto it = Pictures.rbegin(); it != Pictures.rend(); ++it) {
    QTextCursor c(&ADocument);
    c.setPosition(it->Position);
    c.setPosition(it->Position + 1, QTextCursor::KeepAnchor);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(it->Name);
    link.setFontUnderline(true);
    link.setForeground(QColor(0, 0, 238));
    c.insertText(QStringLiteral("[그림: %1]").arg(it->Name), link);
  }
}

}  // namespace

QVariant TAnswerDocument::loadResource(int, const QUrl&) {
  ++FRefused;
  return {};
}

QString AnswerFontFamily(const QString& AFallback) {
  static const bool hasTahoma = QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive);
  return hasTahoma ? QStringLiteral("Tahoma") : AFallback;
}

QString AnswerForDisplay(const QString& AMarkdown) {
  const QStringList lines = AMarkdown.split(QLatin1Char('\n'));
  QString out;
  out.reserve(std::min(AMarkdown.size(), AnswerDisplayLimit) + 256);
  int shown = 0;
  int run = 0;  // consecutive lines of one paragraph
  bool inFence = false;
  bool cut = false;
  for (const QString& line : lines) {
    if (shown >= AnswerDisplayLines || out.size() + line.size() + 1 > AnswerDisplayLimit) {
      cut = true;
      break;
    }
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1String("```")) || t.startsWith(QLatin1String("~~~"))) inFence = !inFence;
    if (t.isEmpty() || inFence || t.startsWith(QLatin1Char('|'))) {
      run = 0;
    } else if (++run > AnswerParagraphLines) {
      out += QLatin1Char('\n');
      run = 1;
    }
    if (shown > 0) out += QLatin1Char('\n');
    out += line;
    ++shown;
  }
  if (!cut) return out;
  if (inFence) out += QStringLiteral("\n```");
  return out + QStringLiteral("\n\n---\n\n*(답이 너무 길어 처음 %1줄만 표시했습니다. 전체 답은 오른쪽 클릭 메뉴에서 "
                              "복사하거나 Markdown 파일로 저장할 수 있습니다.)*\n")
                   .arg(shown);
}

void RenderMarkdown(QTextDocument& ADocument, const QString& AMarkdown, const QString& ABodyFamily) {
  const QString mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  QFont body(ABodyFamily);
  body.setPointSizeF(BodySize);
  ADocument.setDefaultFont(body);
  ADocument.setMarkdown(AMarkdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                   QTextDocument::MarkdownNoHTML));
  ReplacePictures(ADocument);
  ADocument.setDocumentMargin(8);
  // Tables with room in their cells and one line between them.
  for (QTextFrame* frame : ADocument.rootFrame()->childFrames())
    if (auto* table = qobject_cast<QTextTable*>(frame)) {
      QTextTableFormat tf = table->format();
      tf.setCellPadding(4);
      tf.setCellSpacing(0);
      tf.setBorderCollapse(true);
      tf.setBorderBrush(QColor(160, 160, 160));
      table->setFormat(tf);
    }

  // Every fragment gets its face and size explicitly: headings by level and bold, code
  // in the monospace face, everything else the body face; emphasis is kept.
  struct TRun {
    int Position, Length;
    QTextCharFormat Format;
  };
  std::vector<TRun> runs;
  for (QTextBlock b = ADocument.begin(); b.isValid(); b = b.next()) {
    const int level = b.blockFormat().headingLevel();
    const bool codeBlock = IsCodeBlock(b);
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment fr = it.fragment();
      QTextCharFormat f = fr.charFormat();
      const bool code = codeBlock || f.fontFixedPitch() || f.fontFamilies().toStringList().contains(mono);
      f.clearProperty(QTextFormat::FontSizeAdjustment);
      f.setFontFamilies(QStringList{code ? mono : ABodyFamily});
      f.setFontFixedPitch(code);
      if (level > 0) {
        f.setFontPointSize(HeadingSize(level));
        f.setFontWeight(QFont::Bold);
      } else {
        f.setFontPointSize(BodySize);
      }
      runs.push_back({fr.position(), fr.length(), f});
    }
  }
  // Applied after the walk: changing formats merges and splits fragments.
  QTextCursor c(&ADocument);
  c.beginEditBlock();
  for (const TRun& r : runs) {
    c.setPosition(r.Position);
    c.setPosition(r.Position + r.Length, QTextCursor::KeepAnchor);
    c.setCharFormat(r.Format);
  }
  c.endEditBlock();
}

void ParseAndShowMarkdown(QTextEdit* ARichMemo, const QString& AMarkdownText) {
  // Rendered into a document of its own, detached from the box: attached, every block
  // the reader inserts would lay the whole document out again.
  auto* doc = new TAnswerDocument(ARichMemo);
  RenderMarkdown(*doc, AMarkdownText, AnswerFontFamily(ARichMemo->font().family()));
  QTextDocument* old = ARichMemo->document();
  ARichMemo->setDocument(doc);
  if (old && old->parent() == ARichMemo) old->deleteLater();
  QTextCursor start(doc);
  start.movePosition(QTextCursor::Start);
  ARichMemo->setTextCursor(start);
  ARichMemo->ensureCursorVisible();
}

}  // namespace pdft
