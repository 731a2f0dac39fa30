#pragma once
// Shared pieces of the window tests: the QApplication (made once for the whole test
// program), a scratch folder per test, scripted answers to the window's dialogs, and
// ready-made fixture files.

#include <QApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <optional>

#include "app/UserDialogs.h"
#include "PdfFixture.h"

namespace pdft::test {

// Answers InputQuery from a queue (nullopt = cancel) and records every message.
class TScriptedDialogs : public IUserDialogs {
public:
  std::deque<std::optional<QString>> Inputs;
  QStringList Captions;  // caption of every InputQuery, in order
  QStringList Prompts;
  struct TMessage {
    TMessageKind Kind;
    QString Text;
  };
  std::vector<TMessage> Messages;
  QString NextOpenFile;

  bool InputQuery(QWidget*, const QString& ACaption, const QString& APrompt, QString& AValue, bool) override {
    Captions.append(ACaption);
    Prompts.append(APrompt);
    Proposals.append(AValue);
    if (Inputs.empty()) return false;
    const std::optional<QString> answer = Inputs.front();
    Inputs.pop_front();
    if (!answer) return false;
    AValue = *answer;
    return true;
  }
  // Answers of the confirmations, in order; yes when the queue is empty.
  std::deque<bool> Confirmations;
  bool ShowMessage(QWidget*, TMessageKind AKind, const QString& AText) override {
    Messages.push_back({AKind, AText});
    if (AKind != TMessageKind::mkConfirmation || Confirmations.empty()) return true;
    const bool yes = Confirmations.front();
    Confirmations.pop_front();
    return yes;
  }
  // Answers of AskYesNoCancel, in order; No when the queue is empty.
  std::deque<TAnswer> Answers;
  QStringList Questions;
  TAnswer AskYesNoCancel(QWidget*, const QString& AText) override {
    Questions.append(AText);
    if (Answers.empty()) return TAnswer::No;
    const TAnswer a = Answers.front();
    Answers.pop_front();
    return a;
  }
  QString OpenFileName(QWidget*, const QString&, const QString& AFolder, const QString&) override {
    LastOpenFolder = AFolder;
    return NextOpenFile;
  }
  // The answer of the save dialog (empty: cancelled).
  QString NextSaveFile;
  QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return NextSaveFile; }
  QString LastMessage() const { return Messages.empty() ? QString() : Messages.back().Text; }

  QStringList Proposals;
  QString LastOpenFolder;
};

// The scratch folder of one test; settings and History.ini live there.
class TScratch {
public:
  TScratch() { Dir.setAutoRemove(true); }
  QString Path(const QString& AName) const { return Dir.filePath(AName); }
  QString Root() const { return Dir.path(); }
  QTemporaryDir Dir;
};

// A document of APages pages, each with three lines naming its page.
QString MakeNumberedPdf(const TScratch& AScratch, const QString& AName, int APages);
// A document with an outline: "Chapter 1" (pages 0) with "Section 1.1" (1) and
// "Section 1.2" (2); "Chapter 2" (3) with "Section 2.1" (4); "Appendix" (5).
QString MakeOutlinePdf(const TScratch& AScratch, const QString& AName);

}  // namespace pdft::test
