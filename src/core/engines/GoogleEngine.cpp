#include "core/common/Utf8.h"
#include "core/engines/GoogleEngine.h"

#include <chrono>
#include <string_view>

#include "core/common/DebugLog.h"
#include "core/engines/EngineUtils.h"
#include "core/engines/HttpClient.h"
#include "core/engines/SentenceParser.h"

namespace pdft {

namespace {

const char* const GoogleUserAgent =
    "Mozilla/4.0 (compatible;MSIE 6.0;Windows NT 5.1;SV1;.NET CLR 1.1.4322;.NET CLR 2.0.50727;.NET CLR 3.0.04506.30)";
const char* const RequestFailed = "번역 요청 중 에러가 발생했습니다.";
const char* const NoTranslationInReply = "응답에 번역문이 없습니다.";

// AText's lines (split at CR LF, CR or LF) joined with LF: what joining SplitLines(AText)
// with "\n" gives, in one pass.
std::string JoinedLines(const std::string& AText) {
  std::string Out;
  Out.reserve(AText.size());
  const size_t N = AText.size();
  size_t I = 0;
  while (I < N) {
    size_t Break = I;
    while (Break < N && AText[Break] != '\r' && AText[Break] != '\n') ++Break;
    if (Break == N) {
      Out.append(AText, I, N - I);
      break;
    }
    Out.append(AText, I, Break - I);
    Out += '\n';
    I = Break + (AText[Break] == '\r' && Break + 1 < N && AText[Break + 1] == '\n' ? 2 : 1);
  }
  // The break that ends the last line starts no line of its own.
  if (!Out.empty() && Out.back() == '\n') Out.pop_back();
  return Out;
}

std::vector<std::string> SplitLines(const std::string& AText) {
  std::vector<std::string> Lines;
  size_t Start = 0, I = 0, N = AText.size();
  while (I < N) {
    char C = AText[I];
    if (C == '\r' || C == '\n') {
      Lines.push_back(AText.substr(Start, I - Start));
      if (C == '\r' && I + 1 < N && AText[I + 1] == '\n') ++I;
      Start = I + 1;
    }
    ++I;
  }
  if (Start < N) Lines.push_back(AText.substr(Start));
  return Lines;
}


int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

// Four hex digits at AText[APos..]; -1 when they are not there.
long ReadHex4(std::string_view AText, size_t APos) {
  if (APos + 4 > AText.size()) return -1;
  long V = 0;
  for (size_t K = 0; K < 4; ++K) {
    int H = HexValue(AText[APos + K]);
    if (H < 0) return -1;
    V = V * 16 + H;
  }
  return V;
}

// JSON string unescaping of a raw string body, appended to AOut; a lone surrogate becomes
// U+FFFD.
void AppendJsonUnescaped(std::string& Out, std::string_view ARaw) {
  for (size_t I = 0; I < ARaw.size(); ++I) {
    // The run up to the next escape as it is.
    const size_t Escape = ARaw.find('\\', I);
    if (Escape == std::string_view::npos || Escape + 1 >= ARaw.size()) {
      Out.append(ARaw.substr(I));
      return;
    }
    Out.append(ARaw.substr(I, Escape - I));
    I = Escape;
    char E = ARaw[++I];
    switch (E) {
      case 'b': Out += '\b'; break;
      case 'f': Out += '\f'; break;
      case 'n': Out += '\n'; break;
      case 'r': Out += '\r'; break;
      case 't': Out += '\t'; break;
      case 'u': {
        long Code = ReadHex4(ARaw, I + 1);
        if (Code < 0) {
          Out += 'u';
          break;
        }
        I += 4;
        if (Code >= 0xD800 && Code <= 0xDBFF) {
          long Low = (I + 2 < ARaw.size() && ARaw[I + 1] == '\\' && ARaw[I + 2] == 'u') ? ReadHex4(ARaw, I + 3) : -1;
          if (Low >= 0xDC00 && Low <= 0xDFFF) {
            I += 6;
            Code = 0x10000 + ((Code - 0xD800) << 10) + (Low - 0xDC00);
          } else {
            Code = 0xFFFD;
          }
        } else if (Code >= 0xDC00 && Code <= 0xDFFF) {
          Code = 0xFFFD;
        }
        AppendUtf8(Out, static_cast<unsigned>(Code));
        break;
      }
      default: Out += E; break;  // \" \\ \/ and anything else: the character itself
    }
  }
}

// The GET of DownloadText; the body as it came (checked as UTF-8).
std::string DownloadBody(const std::string& AUrl) {
  THttpClient Client;
  Client.SetConnectTimeout(std::chrono::milliseconds(9000));
  THttpResponse Reply;
  try {
    Reply = Client.Get(AUrl, {{"User-Agent", GoogleUserAgent}});
  } catch (const EHttpError& E) {
    if (E.IsSocketError()) throw std::runtime_error(E.what());
    throw std::runtime_error(RequestFailed);
  }
  if (Reply.StatusCode == 429) throw ETooManyRequest("429 Too Many Requests");
  if (Reply.StatusCode != 200) throw std::runtime_error(RequestFailed);
  // Text is UTF-8 throughout; a reply that is not would corrupt whatever it reaches.
  if (!engines::IsValidUtf8(Reply.Body)) throw std::runtime_error(RequestFailed);
  return std::move(Reply.Body);
}

}  // namespace

std::vector<std::string> DownloadText(const std::string& AUrl) { return SplitLines(DownloadBody(AUrl)); }

std::string GoogleEncode(const std::string& AText) {
  static const char* Hex = "0123456789ABCDEF";
  // Written into a buffer of the largest size it can take, cut to size at the end.
  std::string Out(AText.size() * 3, '\0');
  char* P = Out.data();
  for (unsigned char C : AText) {
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '!' || C == '$' ||
        C == '\'' || C == '(' || C == ')' || C == '*' || C == '-' || C == '.' || C == '@' || C == '_') {
      *P++ = static_cast<char>(C);
    } else if (C == ' ') {
      *P++ = '+';
    } else {
      *P++ = '%';
      *P++ = Hex[C >> 4];
      *P++ = Hex[C & 15];
    }
  }
  Out.resize(static_cast<size_t>(P - Out.data()));
  return Out;
}

std::string GoogleTranslateUrl(const std::string& ABaseUrl, const std::string& AText, const std::string& ASourceLang,
                               const std::string& ATargetLang) {
  std::string Url = engines::JoinUrl(ABaseUrl, "translate_a/single");
  Url.reserve(Url.size() + 40 + 3 * (ASourceLang.size() + ATargetLang.size() + AText.size()));
  Url += "?client=gtx&dt=t&sl=";
  Url += GoogleEncode(ASourceLang);
  Url += "&tl=";
  Url += GoogleEncode(ATargetLang);
  Url += "&q=";
  Url += GoogleEncode(AText);
  return Url;
}

std::string ParseGoogleReply(const std::string& AReply) {
  std::string Out;
  int Level = 0, Commas = 0;
  const size_t N = AReply.size();
  for (size_t I = 0; I < N; ++I) {
    char C = AReply[I];
    if (C == '[') {
      ++Level;
      Commas = 0;
    } else if (C == ']') {
      if (--Level == 1) break;
    } else if (C == ',') {
      ++Commas;
    } else if (C == '"') {
      size_t J = I + 1;
      while (J < N && AReply[J] != '"') {
        if (AReply[J] == '\\') {
          J += 2;
          continue;
        }
        while (J < N && AReply[J] != '"' && AReply[J] != '\\') ++J;
      }
      if (J > N) J = N;
      if (Commas == 0 && Level < 4) AppendJsonUnescaped(Out, std::string_view(AReply).substr(I + 1, J - I - 1));
      I = J;  // the closing quote (or the end)
    }
  }
  return Out;
}

bool AskGoogleTranslate(const std::string& AOriginalText, const std::string& ASourceLang,
                        const std::string& ATargetLang, std::string& ATranslatedText, std::string& AErrorMessage,
                        const TEngineEndpoints& AEndpoints) {
  ATranslatedText.clear();
  AErrorMessage.clear();
  if (ASourceLang.empty() || ATargetLang.empty()) {
    AErrorMessage = "missing language parameter";
    return false;
  }
  if (AOriginalText.empty()) return false;
  std::string Joined;
  try {
    Joined = JoinedLines(DownloadBody(GoogleTranslateUrl(AEndpoints.Google, AOriginalText, ASourceLang, ATargetLang)));
  } catch (const ETooManyRequest&) {
    AErrorMessage = std::string("Google 번역 요청 실패: ") + "\r" + "너무 잦은 번역 요청으로 요청이 거부당했습니다." + "\r" +
                    "나중에 다시 요청하거나 다른 번역엔진을 사용해 주세요.";
    return false;
  } catch (const std::exception& E) {
    AErrorMessage = std::string("Google 번역 요청 실패: ") + E.what();
    return false;
  }
  // The service answers with a JSON array; anything else (an error page served with 200) is
  // a failure, not an empty translation.
  std::string Head = engines::TrimControl(std::string_view(Joined).substr(0, 64));
  if (Head.empty() || Head.front() != '[') {
    AErrorMessage = std::string("Google 번역 요청 실패: ") + RequestFailed;
    return false;
  }
  ATranslatedText = ParseGoogleReply(Joined);
  // A reply without a single sentence of translation (an array with no strings, or only
  // empty ones) for a text that has words is a failure, not an empty translation.
  const auto blank = [](const std::string& S) { return S.find_first_not_of(" \t\r\n") == std::string::npos; };
  if (blank(ATranslatedText) && !blank(AOriginalText)) {
    ATranslatedText.clear();
    AErrorMessage = std::string("Google 번역 요청 실패: ") + NoTranslationInReply;
    return false;
  }
  return true;
}

std::string GoogleTranslate(const std::string& AText, const std::string& ASourceLang, const std::string& ATargetLang,
                            std::string& AErrorMessage, const TEngineEndpoints& AEndpoints) {
  TSentenceParser Parser(AText);
  Parser.Parse();
  std::string Translated;
  if (AskGoogleTranslate(Parser.GetAsText(), ASourceLang, ATargetLang, Translated, AErrorMessage, AEndpoints)) {
    if (DebugLogEnabled()) DebugLog("Translation: " + Translated);
    return Translated;
  }
  if (DebugLogEnabled()) DebugLog("AskGoogleTranslate failed: " + AErrorMessage);
  return {};
}

}  // namespace pdft
