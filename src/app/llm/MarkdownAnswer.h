#pragma once
// The rendering of a language model's Markdown answer into the side panel's rich-text
// box: Qt's own Markdown reader (GitHub dialect: lists, numbered lists, code blocks,
// tables, block quotes, emphasis, links), headings at 18/16/14/12 pt bold, the body at
// 10 pt in "Tahoma" (the window's font where Tahoma is not installed), code in the
// system's monospace face. Raw HTML in the answer is shown as text; pictures are shown
// as their address, a link like any other; the document never loads a resource, local
// or remote. GUI thread only.

#include <QString>
#include <QTextDocument>
#include <QUrl>
#include <QVariant>

class QTextEdit;

namespace pdft {

// A text document whose resource loader refuses every URL.
class TAnswerDocument : public QTextDocument {
  Q_OBJECT
public:
  explicit TAnswerDocument(QObject* AParent = nullptr) : QTextDocument(AParent) {}
  // How often something asked for a resource (all refused).
  int RefusedResources() const { return FRefused; }

protected:
  QVariant loadResource(int AType, const QUrl& AName) override;

private:
  int FRefused = 0;
};

// The face of the answer's body: "Tahoma" when installed, else AFallback's family.
QString AnswerFontFamily(const QString& AFallback);

// What the box shows of an answer at most: Qt's Markdown reader takes time that grows
// with the square of a paragraph's, a list's or a table's length, so a longer answer is
// cut at a line break and ends with a note, and a paragraph of more than
// AnswerParagraphLines lines is shown as several. Copying and saving take the whole answer.
inline constexpr qsizetype AnswerDisplayLimit = 100 * 1024;  // characters
inline constexpr int AnswerDisplayLines = 1500;
inline constexpr int AnswerParagraphLines = 100;
// The answer as the box shows it.
QString AnswerForDisplay(const QString& AMarkdown);

// Renders AMarkdown into ADocument (replacing its content).
void RenderMarkdown(QTextDocument& ADocument, const QString& AMarkdown, const QString& ABodyFamily);

// The box is emptied and shows the rendered answer from its beginning: it gets a new
// TAnswerDocument (the one it had is deleted when the box owned it).
void ParseAndShowMarkdown(QTextEdit* ARichMemo, const QString& AMarkdownText);

}  // namespace pdft
