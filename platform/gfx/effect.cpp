/*
 * Turns effect source text into an EffectDesc and, when drawing, applies one of its techniques to
 * a Device. ParseEffect runs a recursive descent parser; an include starts a child parser that
 * fills the same description. A syntax error is thrown as ParseFailure, and Run turns it into an
 * error string. An Effect shares the finished description but keeps its own parameter values.
 * Callers go through Begin, BeginPass, EndPass and End in that order: Begin saves the device state
 * the passes will change, and End puts it back unless the caller opted out.
 */
#include "platform/gfx/effect.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/gfx/device.h"
#include "platform/gfx/log.h"

namespace gfx {
namespace {

// Compares ASCII names without regard to case. The sizes are compared first, so indexing both
// views with one counter stays in range. The casts matter because tolower is undefined for a
// negative char.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// A token owns a copy of its text, so it stays valid after the parser moves on. The line is the
// one where the token starts, which is what error messages report.
struct Token {
  enum Kind { End, Ident, Number, Punct } kind = End;
  std::string text;
  int line = 0;
};

// Where parsing stopped: the file (0 the effect itself, else the id it was
// included by), its line, and why.
struct ParseFailure {
  int32_t include;
  int line;
  std::string message;
};

// One instance reads one text. The root parser and the parsers of included files write into a
// single EffectDesc, so names and texture units are shared between them.
class Parser {
 public:
  // What the parsers of one effect and its included files share.
  struct Includes {
    // A reference to the caller's lookup, which must outlive the parse. It may be empty, in which
    // case any include fails as not found.
    const EffectIncludes& find;
    std::vector<int32_t> seen;  // every id included so far
  };

  Parser(std::string_view text, std::string_view name, int32_t include, Includes& includes)
      : s_(text), name_(name), include_(include), includes_(includes) {}

  bool Run(EffectDesc* out, std::string* error);

 private:
  // Leaves however many nested parse calls are active, including those of parent parsers, and
  // lands in the catch of Run. The thrown include id tells which file the line number belongs to.
  [[noreturn]] void Fail(int line, const std::string& msg) { throw ParseFailure{include_, line, msg}; }
  void SkipSpace();
  Token Next();
  // Reads a token and then rewinds. Position and line are restored together; restoring the
  // position alone would count the skipped newlines twice.
  Token Peek() {
    size_t p = pos_;
    int l = line_;
    Token t = Next();
    pos_ = p;
    line_ = l;
    return t;
  }
  void Expect(const char* punct) {
    Token t = Next();
    if (t.kind != Token::Punct || t.text != punct)
      Fail(t.line, std::string("expected '") + punct + "' but found '" + t.text + "'");
  }
  std::string Ident(const char* what) {
    Token t = Next();
    if (t.kind != Token::Ident) Fail(t.line, std::string("expected ") + what + " but found '" + t.text + "'");
    return t.text;
  }
  // Reads one number, also accepting true and false as 1 and 0.
  float NumberValue();
  // Raw text up to the matching '}' (after the opening '{'); sets the first line.
  std::string Block(int* firstLine);
  // The declarations of this file up to its end.
  void Declarations(EffectDesc& d);
  void Include(int line, EffectDesc& d);
  void Param(const std::string& type, int line, EffectDesc& d);
  void Technique(EffectDesc& d);
  void Pass(EffectTechniqueDesc& t, EffectDesc& d);
  uint32_t StateValue(RenderState s, const Token& t);

  std::string_view s_;
  std::string_view name_;
  int32_t include_;
  Includes& includes_;
  // Offset of the next unread character. Code that advances it past a newline must also increment
  // line_, or later errors and program line numbers drift.
  size_t pos_ = 0;
  int line_ = 1;
};

// Moves past white space and both comment styles while keeping the line count. A line comment
// stops at its newline, which the next turn of the loop then counts.
void Parser::SkipSpace() {
  while (pos_ < s_.size()) {
    char c = s_[pos_];
    if (c == '\n') {
      ++line_;
      ++pos_;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++pos_;
    } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
      while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
    } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
      // An unterminated comment is reported where it opened, since by then the current line is the
      // end of the text.
      int start = line_;
      pos_ += 2;
      while (pos_ + 1 < s_.size() && !(s_[pos_] == '*' && s_[pos_ + 1] == '/')) {
        if (s_[pos_] == '\n') ++line_;
        ++pos_;
      }
      if (pos_ + 1 >= s_.size()) Fail(start, "unterminated comment");
      pos_ += 2;
    } else {
      break;
    }
  }
}

// Splits off the next token after any space and comments. At the end of the text it returns kind
// End however often it is called, with a readable text so that messages like "expected ';' but
// found 'end of text'" work unchanged.
Token Parser::Next() {
  SkipSpace();
  Token t;
  t.line = line_;
  if (pos_ >= s_.size()) {
    t.text = "end of text";
    return t;
  }
  char c = s_[pos_];
  if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
    size_t b = pos_;
    while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_')) ++pos_;
    t.kind = Token::Ident;
    t.text = std::string(s_.substr(b, pos_ - b));
  } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
    size_t b = pos_;
    ++pos_;
    // A number runs on over letters, digits and dots, so "0x1F", "2.5f" and "1e-5" are each one
    // token. A sign continues it only right after an e: "1-2" splits into "1" and "-2". Whether
    // the text is a valid number is decided later by whoever converts it.
    while (pos_ < s_.size() &&
           (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '.' ||
            ((s_[pos_] == '-' || s_[pos_] == '+') && (s_[pos_ - 1] == 'e' || s_[pos_ - 1] == 'E'))))
      ++pos_;
    t.kind = Token::Number;
    t.text = std::string(s_.substr(b, pos_ - b));
  } else {
    ++pos_;
    t.kind = Token::Punct;
    unsigned char u = static_cast<unsigned char>(c);
    // Control and non-ASCII bytes are shown in hex to keep messages printable. Declarations looks
    // for the "byte " prefix to leave out the quotes.
    if (u < 0x20 || u >= 0x7F) {
      char b[16];
      std::snprintf(b, sizeof b, "byte 0x%02X", unsigned(u));
      t.text = b;
    } else {
      t.text = std::string(1, c);
    }
  }
  return t;
}

float Parser::NumberValue() {
  Token t = Next();
  if (t.kind == Token::Ident && (t.text == "true" || t.text == "false")) return t.text == "true" ? 1.f : 0.f;
  if (t.kind != Token::Number) Fail(t.line, "expected a number but found '" + t.text + "'");
  std::string txt = t.text;
  // strtof doesn't know the shader style suffix, so "0.5f" is converted as "0.5".
  if (!txt.empty() && (txt.back() == 'f' || txt.back() == 'F')) txt.pop_back();
  char* end = nullptr;
  float v = std::strtof(txt.c_str(), &end);
  // The first test catches text with no number in it, such as a lone "-"; the second catches
  // leftovers, such as "1.2.3", where conversion stops at the second dot.
  if (end == txt.c_str() || *end != 0) Fail(t.line, "bad number '" + t.text + "'");
  return v;
}

// Copies program text verbatim, comments included, instead of splitting it into tokens. Braces are
// counted to find the end, and those inside comments are passed over so they can't unbalance the
// count.
std::string Parser::Block(int* firstLine) {
  Expect("{");
  *firstLine = line_;
  size_t begin = pos_;
  int depth = 1;
  int startLine = line_;
  while (pos_ < s_.size()) {
    char c = s_[pos_];
    if (c == '\n') {
      ++line_;
    } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
      while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      // Goes round without advancing, so the newline that ended the comment is still counted.
      continue;
    } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
      pos_ += 2;
      while (pos_ + 1 < s_.size() && !(s_[pos_] == '*' && s_[pos_ + 1] == '/')) {
        if (s_[pos_] == '\n') ++line_;
        ++pos_;
      }
      pos_ += 2;
      continue;
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      if (--depth == 0) {
        // The depth falls to zero at the outermost brace, which is left out of the copy but
        // consumed, so parsing resumes behind it.
        std::string code(s_.substr(begin, pos_ - begin));
        ++pos_;
        return code;
      }
    }
    ++pos_;
  }
  Fail(startLine, "code block without its closing '}'");
}

// Pairs a type keyword with its number of floats. Declarations accepts a type by searching this
// table and Param reads the size from it, so a new entry is enough to make both accept it.
struct TypeInfo {
  const char* name;
  uint32_t components;
};
constexpr TypeInfo kTypes[] = {{"float", 1}, {"float2", 2}, {"float3", 3}, {"float4", 4}, {"float4x4", 16}};

// Looks a name up in a short list without regard to case and returns the enum value as the plain
// integer that state lists store. No match gives nullopt, which callers turn into an error with a
// line number.
template <class E>
std::optional<uint32_t> EnumByName(std::string_view text, std::initializer_list<std::pair<const char*, E>> list) {
  for (auto& [n, v] : list)
    if (EqualNoCase(n, text)) return static_cast<uint32_t>(v);
  return std::nullopt;
}

// The state decides which names are valid: address states take the wrapping modes, and the others
// take filter names. "Clamp" for a filter therefore gives nullopt.
std::optional<uint32_t> SamplerValue(SamplerState s, std::string_view v) {
  if (s == SamplerState::AddressU || s == SamplerState::AddressV || s == SamplerState::AddressW)
    return EnumByName<TextureAddress>(v, {{"Wrap", TextureAddress::Wrap},
                                          {"Mirror", TextureAddress::Mirror},
                                          {"Clamp", TextureAddress::Clamp},
                                          {"Border", TextureAddress::Border}});
  return EnumByName<TextureFilter>(v, {{"None", TextureFilter::None},
                                       {"Point", TextureFilter::Point},
                                       {"Linear", TextureFilter::Linear},
                                       {"Anisotropic", TextureFilter::Anisotropic}});
}

// Converts the right side of a render state assignment. A number is taken as it is for any state,
// while a name is looked up in the list that belongs to that state.
uint32_t Parser::StateValue(RenderState s, const Token& t) {
  if (t.kind == Token::Number) {
    char* end = nullptr;
    // Base 0 lets the prefix choose the radix, so "0x10" gives 16 and "010" gives 8. A fraction
    // such as "1.5" stops at the dot and is refused.
    unsigned long v = std::strtoul(t.text.c_str(), &end, 0);
    if (*end != 0) Fail(t.line, "bad value '" + t.text + "'");
    return static_cast<uint32_t>(v);
  }
  if (t.kind != Token::Ident) Fail(t.line, "expected a value but found '" + t.text + "'");
  std::optional<uint32_t> v;
  switch (s) {
    case RenderState::SrcBlend:
    case RenderState::DestBlend:
      v = EnumByName<Blend>(t.text, {{"Zero", Blend::Zero},
                                     {"One", Blend::One},
                                     {"SrcColor", Blend::SrcColor},
                                     {"InvSrcColor", Blend::InvSrcColor},
                                     {"SrcAlpha", Blend::SrcAlpha},
                                     {"InvSrcAlpha", Blend::InvSrcAlpha},
                                     {"DestAlpha", Blend::DestAlpha},
                                     {"InvDestAlpha", Blend::InvDestAlpha},
                                     {"DestColor", Blend::DestColor},
                                     {"InvDestColor", Blend::InvDestColor}});
      break;
    case RenderState::BlendOp:
      v = EnumByName<BlendOp>(t.text, {{"Add", BlendOp::Add},
                                       {"Subtract", BlendOp::Subtract},
                                       {"RevSubtract", BlendOp::RevSubtract},
                                       {"Min", BlendOp::Min},
                                       {"Max", BlendOp::Max}});
      break;
    case RenderState::CullMode:
      v = EnumByName<Cull>(t.text, {{"None", Cull::None}, {"CW", Cull::CW}, {"CCW", Cull::CCW}});
      break;
    case RenderState::ZFunc:
    case RenderState::AlphaFunc:
      v = EnumByName<CompareFunc>(t.text, {{"Never", CompareFunc::Never},
                                           {"Less", CompareFunc::Less},
                                           {"Equal", CompareFunc::Equal},
                                           {"LessEqual", CompareFunc::LessEqual},
                                           {"Greater", CompareFunc::Greater},
                                           {"NotEqual", CompareFunc::NotEqual},
                                           {"GreaterEqual", CompareFunc::GreaterEqual},
                                           {"Always", CompareFunc::Always}});
      break;
    // The remaining states have no named values besides true and false, stored as 1 and 0. Other
    // names leave the result empty and fail below.
    default:
      if (t.text == "true" || t.text == "TRUE") v = 1;
      if (t.text == "false" || t.text == "FALSE") v = 0;
      break;
  }
  if (!v) Fail(t.line, "unknown value '" + t.text + "' for " + ToString(s));
  return *v;
}

// Reads the rest of a declaration whose type keyword has already been consumed. The type must be
// "texture" or an entry of kTypes, which Declarations ensures. The parameter is appended once it
// has parsed completely, so its index follows declaration order.
void Parser::Param(const std::string& type, int line, EffectDesc& d) {
  EffectParamDesc p;
  p.line = line;
  p.name = Ident("a parameter name");
  // The description is shared with included files, so this also catches a name that another file
  // has already declared.
  if (d.FindParam(p.name) >= 0) Fail(line, "parameter '" + p.name + "' declared twice");
  if (type == "texture") {
    p.texture = true;
    // Texture units are handed out in declaration order across all files, starting from the
    // current count. Moving a texture declaration or an include changes the units of the textures
    // after it.
    p.unit = d.textureCount++;
    if (p.unit >= kMaxStages) Fail(line, "too many textures");
    // A texture ends either with a sampler block or with ';'. Peeking leaves the ';' in place for
    // Expect, and no ';' is read after the closing brace.
    Token t = Peek();
    if (t.kind == Token::Punct && t.text == "{") {
      Next();
      for (;;) {
        Token k = Next();
        if (k.kind == Token::Punct && k.text == "}") break;
        if (k.kind != Token::Ident) Fail(k.line, "expected a sampler state but found '" + k.text + "'");
        std::optional<SamplerState> st;
        for (uint32_t i = 0; i < uint32_t(SamplerState::Count); ++i)
          if (EqualNoCase(ToString(SamplerState(i)), k.text)) st = SamplerState(i);
        if (!st) Fail(k.line, "unknown sampler state '" + k.text + "'");
        Expect("=");
        Token v = Next();
        auto val = SamplerValue(*st, v.text);
        if (!val) Fail(v.line, "unknown value '" + v.text + "' for " + ToString(*st));
        Expect(";");
        p.samplerStates.emplace_back(*st, *val);
      }
    } else {
      Expect(";");
    }
    d.params.push_back(std::move(p));
    return;
  }
  for (auto& ti : kTypes)
    if (type == ti.name) p.components = ti.components;
  Token t = Next();
  if (t.kind == Token::Punct && t.text == "[") {
    float n = NumberValue();
    // The range is tested before the conversion to int, which would be undefined for a huge value.
    // The last test rejects fractions: 2.5 becomes 2 and no longer compares equal.
    if (n < 1 || n > 1024 || n != float(int(n))) Fail(line, "bad array size");
    p.elements = uint32_t(n);
    Expect("]");
    t = Next();
  }
  p.initial.assign(p.FloatCount(), 0.f);
  // A single matrix starts as identity: the steps of 5 hit elements 0, 5, 10 and 15, the diagonal
  // of a 4x4. Arrays of matrices start at zero.
  if (p.components == 16 && p.elements == 0) {
    for (int i = 0; i < 4; ++i) p.initial[size_t(i * 5)] = 1.f;
  }
  if (t.kind == Token::Punct && t.text == "=") {
    Token b = Peek();
    std::vector<float> vals;
    if (b.kind == Token::Punct && b.text == "{") {
      Next();
      for (;;) {
        vals.push_back(NumberValue());
        Token sep = Next();
        if (sep.kind == Token::Punct && sep.text == "}") break;
        if (sep.kind != Token::Punct || sep.text != ",") Fail(sep.line, "expected ',' or '}'");
      }
    } else {
      vals.push_back(NumberValue());
    }
    if (vals.size() > p.initial.size()) Fail(line, "too many initial values for '" + p.name + "'");
    // A shorter list replaces just the leading values. A float4x4 given {2, 3} starts with 2, 3,
    // 0, 0, 0, 1 and keeps the rest of the identity.
    std::copy(vals.begin(), vals.end(), p.initial.begin());
    t = Next();
  }
  if (t.kind != Token::Punct || t.text != ";") Fail(t.line, "expected ';' after parameter '" + p.name + "'");
  d.params.push_back(std::move(p));
}

// Reads one pass after the "pass" keyword: an optional name, then programs and state assignments
// in any order. The vertex program may be left out, but the fragment program is required.
void Parser::Pass(EffectTechniqueDesc& tech, EffectDesc&) {
  EffectPassDesc pass;
  Token t = Next();
  if (t.kind == Token::Ident) {
    pass.name = t.text;
    t = Next();
  }
  if (t.kind != Token::Punct || t.text != "{") Fail(t.line, "expected '{' after pass");
  bool hasFragment = false;
  // Kept because a missing fragment program is noticed only at the closing brace, while the
  // message should point at the start of the pass.
  int passLine = t.line;
  for (;;) {
    Token k = Next();
    if (k.kind == Token::Punct && k.text == "}") break;
    if (k.kind != Token::Ident) Fail(k.line, "expected a state or program but found '" + k.text + "'");
    if (k.text == "vertex") {
      if (pass.hasVertex) Fail(k.line, "two vertex programs in one pass");
      pass.hasVertex = true;
      pass.vertex = Block(&pass.vertexLine);
      continue;
    }
    if (k.text == "fragment") {
      if (hasFragment) Fail(k.line, "two fragment programs in one pass");
      hasFragment = true;
      pass.fragment = Block(&pass.fragmentLine);
      continue;
    }
    std::optional<RenderState> st;
    for (uint32_t i = 0; i < uint32_t(RenderState::Count); ++i)
      if (EqualNoCase(ToString(RenderState(i)), k.text)) st = RenderState(i);
    if (!st) Fail(k.line, "unknown render state '" + k.text + "'");
    Expect("=");
    Token v = Next();
    uint32_t value = StateValue(*st, v);
    Expect(";");
    // States stay in source order and repeats are kept. BeginPass applies them in this order, so
    // the last assignment of a state wins.
    pass.states.emplace_back(*st, value);
  }
  if (!hasFragment) Fail(passLine, "pass without a fragment program");
  tech.passes.push_back(std::move(pass));
}

void Parser::Technique(EffectDesc& d) {
  EffectTechniqueDesc tech;
  int line = line_;
  tech.name = Ident("a technique name");
  if (d.FindTechnique(tech.name) >= 0) Fail(line, "technique '" + tech.name + "' declared twice");
  Expect("{");
  for (;;) {
    Token k = Next();
    if (k.kind == Token::Punct && k.text == "}") break;
    if (k.kind != Token::Ident || k.text != "pass") Fail(k.line, "expected 'pass' but found '" + k.text + "'");
    // Tested before the pass is read, so a technique may hold exactly kMaxEffectPasses passes.
    if (tech.passes.size() >= kMaxEffectPasses)
      Fail(k.line, "more than " + std::to_string(kMaxEffectPasses) + " passes in technique '" + tech.name + "'");
    Pass(tech, d);
  }
  d.techniques.push_back(std::move(tech));
}

// Parses the included file on the spot, so its parameters land in the description ahead of those
// declared after the include.
void Parser::Include(int line, EffectDesc& d) {
  Token t = Next();
  char* end = nullptr;
  // The digit test keeps out signs, which strtoul would accept. For other tokens end stays null
  // and the check below fails. A number too large for strtoul saturates and is caught by the upper
  // limit.
  unsigned long id = t.kind == Token::Number && std::isdigit(static_cast<unsigned char>(t.text[0]))
                         ? std::strtoul(t.text.c_str(), &end, 10)
                         : 0;
  if (!end || *end != 0 || id < 1 || id > 65535)
    Fail(t.line, "expected the id of an included file (1 to 65535) but found '" + t.text + "'");
  Expect(";");
  // Each file once: a file that two others include, or that includes
  // itself in a circle, is read the first time only.
  if (std::find(includes_.seen.begin(), includes_.seen.end(), int32_t(id)) != includes_.seen.end()) return;
  // Comes after the check for repeats, so including a file again doesn't count against the limit.
  if (includes_.seen.size() >= kMaxEffectIncludes)
    Fail(line, "more than " + std::to_string(kMaxEffectIncludes) + " included files");
  std::optional<std::string> text = includes_.find ? includes_.find(int32_t(id)) : std::nullopt;
  if (!text) Fail(line, "include " + std::to_string(id) + " not found");
  // Recorded before the file is parsed; otherwise a file that includes itself would recurse
  // without end.
  includes_.seen.push_back(int32_t(id));
  // The child parser only views the text held by the local above, which lives until this call
  // returns. What it puts in the description are string copies.
  Parser(*text, name_, int32_t(id), includes_).Declarations(d);
}

// Main loop for the root text and for included files alike. The differences are that techniques
// are refused in an included file, and that the code block ends up in a different place.
void Parser::Declarations(EffectDesc& d) {
  bool haveCode = false;
  std::string code;
  int codeLine = 0;
  for (;;) {
    Token t = Next();
    if (t.kind == Token::End) break;
    if (t.kind != Token::Ident)
      Fail(t.line, t.text.rfind("byte ", 0) == 0 ? "unexpected " + t.text : "unexpected '" + t.text + "'");
    if (t.text == "technique") {
      if (include_ != 0) Fail(t.line, "technique in an included file");
      Technique(d);
    } else if (t.text == "code") {
      if (haveCode) Fail(t.line, "two code blocks");
      haveCode = true;
      code = Block(&codeLine);
    } else if (t.text == "include") {
      Include(t.line, d);
    } else if (t.text == "texture" || std::any_of(std::begin(kTypes), std::end(kTypes),
                                                  [&](const TypeInfo& ti) { return t.text == ti.name; })) {
      Param(t.text, t.line, d);
    } else {
      Fail(t.line, "unknown declaration '" + t.text + "'");
    }
  }
  // After the code of the files it includes, wherever they were included.
  if (include_ == 0) {
    d.common = std::move(code);
    d.commonLine = codeLine;
  } else if (haveCode) {
    // Reached after nested includes have added their own code. If the effect includes 1 and file 1
    // includes 2, the list holds 2 and then 1, so code can use what its includes define.
    d.includedCode.push_back({include_, std::move(code), codeLine});
  }
}

bool Parser::Run(EffectDesc* out, std::string* error) {
  EffectDesc d;
  d.name = std::string(name_);
  try {
    Declarations(d);
    // Guarantees at least one technique in a parsed description, which Effect relies on when it
    // indexes the list by its current technique.
    if (d.techniques.empty()) Fail(line_, "no technique");
  } catch (const ParseFailure& e) {
    if (error) {
      *error = "effect " + std::string(name_);
      if (e.include != 0) *error += " include " + std::to_string(e.include);
      *error += " line " + std::to_string(e.line) + ": " + e.message;
    }
    return false;
  }
  *out = std::move(d);
  return true;
}

}  // namespace

// Matches the exact case, unlike state names. The index is also the position of the parameter's
// value in an Effect's floats_ and textures_.
int EffectDesc::FindParam(std::string_view n) const {
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i].name == n) return int(i);
  return -1;
}

int EffectDesc::FindTechnique(std::string_view n) const {
  for (size_t i = 0; i < techniques.size(); ++i)
    if (techniques[i].name == n) return int(i);
  return -1;
}

// The set of seen includes lives for this one call, so separate parses don't affect each other. Id
// 0 marks the root text, which is why Include refuses it as a file id.
bool ParseEffect(std::string_view text, std::string_view name, EffectDesc* out, std::string* error,
                 const EffectIncludes& includes) {
  Parser::Includes shared{includes, {}};
  return Parser(text, name, 0, shared).Run(out, error);
}

// --- Effect ----------------------------------------------------------------

namespace {
// Serials are unique across effects, so a device never mistakes a new effect's
// values for ones it has already uploaded.
uint64_t NextSerial() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1) + 1;
}
}  // namespace

Effect::Effect(Device& device, std::shared_ptr<const EffectDesc> desc, std::shared_ptr<EffectBackend> backend)
    : device_(&device), life_(device.life_), desc_(std::move(desc)), backend_(std::move(backend)) {
  // Both lists have one slot per parameter of either kind, so a parameter index works in both
  // without translation. The slots of the other kind go unused.
  floats_.resize(desc_->params.size());
  textures_.resize(desc_->params.size());
  for (size_t i = 0; i < desc_->params.size(); ++i) floats_[i] = desc_->params[i].initial;
  serial_ = NextSerial();
}

Effect::~Effect() {
  // The device keeps a plain pointer to the active effect, so it must be cleared before this
  // object goes away. DeviceGone is asked first because device_ may no longer be dereferenced once
  // it returns true.
  if (!DeviceGone() && device_->ActiveEffect() == this) device_->SetActiveEffect(nullptr);
}

const std::string& Effect::GetCurrentTechnique() const { return desc_->techniques[size_t(technique_)].name; }

// Null when no pass is begun. Otherwise the index is valid because BeginPass checked it and
// SetTechnique refuses to switch during a pass.
const EffectPassDesc* Effect::ActivePassDesc() const {
  if (pass_ < 0) return nullptr;
  return &desc_->techniques[size_t(technique_)].passes[size_t(pass_)];
}

// Returns false and keeps the current technique if the name is unknown or a pass of another
// technique is begun. Setting the current technique again during a pass succeeds.
bool Effect::SetTechnique(std::string_view name) {
  if (DeviceGone()) return false;
  if (device_->tracing_) device_->Trace("Effect(" + Name() + ").SetTechnique(" + std::string(name) + ")");
  int t = desc_->FindTechnique(name);
  if (t < 0) {
    if (!unknown_techniques_.contains(name)) {
      unknown_techniques_.emplace(name);
      LogDebug("effect " + Name() + ": no technique " + std::string(name));
    }
    return false;
  }
  if (pass_ >= 0 && t != technique_) {
    // The device draws with the begun pass, which the other technique may not have.
    LogDebug("effect " + Name() + ": technique " + std::string(name) + " not set while a pass is begun");
    return false;
  }
  technique_ = t;
  return true;
}

// Returns the index of a parameter of the wanted kind, or -1. Misses are remembered by name, so a
// setter called every frame with a bad name logs it once per effect.
int Effect::Find(std::string_view name, bool texture) {
  int p = desc_->FindParam(name);
  if (p >= 0 && desc_->params[size_t(p)].texture == texture) return p;
  if (!unknown_.contains(name)) {
    unknown_.emplace(name);
    LogDebug("effect " + Name() + ": " + (p < 0 ? "no parameter " : "wrong type for parameter ") + std::string(name));
  }
  return -1;
}

namespace {
std::string FloatsText(const float* v, uint32_t n) {
  std::string s;
  char buf[32];
  for (uint32_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%s%g", i ? ", " : "", double(v[i]));
    s += buf;
  }
  return s;
}
}  // namespace

// The base of the other float setters. Surplus values are dropped, and with too few the remaining
// elements keep what they had: SetFloat on a float4 changes its first component alone.
void Effect::SetFloatArray(std::string_view name, const float* values, uint32_t count) {
  if (DeviceGone()) return;
  if (device_->tracing_)
    device_->Trace("Effect(" + Name() + ").SetFloatArray(" + std::string(name) + ", " + FloatsText(values, count) +
                   ")");
  int p = Find(name, false);
  if (p < 0) return;
  auto& dst = floats_[size_t(p)];
  std::copy(values, values + std::min<size_t>(count, dst.size()), dst.begin());
  // A fresh serial marks the values as changed, even if the same numbers were written again.
  serial_ = NextSerial();
}

void Effect::SetFloat(std::string_view name, float v) { SetFloatArray(name, &v, 1); }

void Effect::SetVector(std::string_view name, const math::Vec4& v) {
  float f[4] = {v.x, v.y, v.z, v.w};
  SetFloatArray(name, f, 4);
}

void Effect::SetMatrix(std::string_view name, const math::Matrix& m) { SetFloatArray(name, m.Data(), 16); }

void Effect::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
  if (DeviceGone()) return;
  if (device_->tracing_)
    device_->Trace("Effect(" + Name() + ").SetTexture(" + std::string(name) + ", " +
                   (texture ? (texture->name.empty() ? std::string("texture") : texture->name) : "null") + ")");
  int p = Find(name, true);
  if (p < 0) return;
  textures_[size_t(p)] = std::move(texture);
  serial_ = NextSerial();
  // BeginPass has already bound the textures, so a change during a pass must go to the device at
  // once. It reads the stored slot because the argument has been moved from.
  if (pass_ >= 0) device_->SetTexture(uint32_t(desc_->params[size_t(p)].unit), textures_[size_t(p)]);
}

// Reports the pass count and, unless EffectDontSaveState is given, records the state that the
// technique's passes will overwrite. A repeated Begin still reports the count, but its flags are
// ignored.
void Effect::Begin(uint32_t* passes, uint32_t flags) {
  if (DeviceGone()) {
    if (passes) *passes = 0;
    return;
  }
  if (device_->tracing_) device_->Trace("Effect(" + Name() + ").Begin(" + GetCurrentTechnique() + ")");
  const auto& tech = desc_->techniques[size_t(technique_)];
  if (passes) *passes = uint32_t(tech.passes.size());
  if (begun_) return;  // already begun: keep what the first Begin saved
  begun_ = true;
  saving_ = (flags & EffectDontSaveState) == 0;
  // Cleared, not replaced: the lists keep their room, so a frame's Begin
  // allocates nothing once every technique has run.
  saved_.Clear();
  if (!saving_) return;
  // Collects the states of all passes, each one once. If two passes both set CullMode, the device
  // is asked for it a single time.
  bool seen[size_t(RenderState::Count)] = {};
  for (auto& pass : tech.passes)
    for (auto& [s, v] : pass.states)
      if (!seen[size_t(s)]) {
        seen[size_t(s)] = true;
        saved_.render.emplace_back(s, device_->GetRenderState(s));
      }
  // Textures are saved for the whole effect and not per pass, because BeginPass binds every
  // texture parameter whichever pass it starts.
  for (auto& p : desc_->params) {
    if (!p.texture) continue;
    uint32_t unit = uint32_t(p.unit);
    saved_.textures.emplace_back(unit, device_->GetTexture(unit));
    for (auto& [s, v] : p.samplerStates) saved_.sampler.push_back({{unit, s}, device_->GetSamplerState(unit, s)});
  }
}

// Does nothing before Begin or for a pass number out of range. It applies just the states this
// pass lists, so those set by an earlier pass stay in force until End restores them.
void Effect::BeginPass(uint32_t pass) {
  if (DeviceGone()) return;
  const auto& tech = desc_->techniques[size_t(technique_)];
  if (device_->tracing_) device_->Trace("Effect(" + Name() + ").BeginPass(" + std::to_string(pass) + ")");
  if (!begun_ || pass >= tech.passes.size()) return;
  pass_ = int(pass);
  for (auto& [s, v] : tech.passes[pass].states) device_->SetRenderState(s, v);
  for (size_t i = 0; i < desc_->params.size(); ++i) {
    auto& p = desc_->params[i];
    if (!p.texture) continue;
    for (auto& [s, v] : p.samplerStates) device_->SetSamplerState(uint32_t(p.unit), s, v);
    // A parameter that was never given a texture binds an empty pointer, which replaces whatever
    // was on that unit before.
    device_->SetTexture(uint32_t(p.unit), textures_[i]);
  }
  device_->SetActiveEffect(this);
}

void Effect::EndPass() {
  if (DeviceGone()) return;
  if (device_->tracing_) device_->Trace("Effect(" + Name() + ").EndPass()");
  if (pass_ < 0) return;
  pass_ = -1;
  // Another effect may have become active in the meantime, and its registration must be left
  // alone.
  if (device_->ActiveEffect() == this) device_->SetActiveEffect(nullptr);
}

// Closes a pass that is still open, then restores what Begin saved. Without saving, the device
// keeps the states of the passes that ran.
void Effect::End() {
  if (DeviceGone()) return;
  if (device_->tracing_) device_->Trace("Effect(" + Name() + ").End()");
  if (pass_ >= 0) EndPass();
  if (!begun_) return;
  begun_ = false;
  if (!saving_) return;
  for (auto& [s, v] : saved_.render) device_->SetRenderState(s, v);
  for (auto& [k, v] : saved_.sampler) device_->SetSamplerState(k.first, k.second, v);
  for (auto& [unit, tex] : saved_.textures) device_->SetTexture(unit, tex);
  saved_.Clear();
}

}  // namespace gfx
