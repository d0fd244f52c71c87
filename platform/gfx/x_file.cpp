/*
 * Reads a mesh file in the .x format, as text, binary or either one compressed, and writes its
 * frames and meshes as plain binary with 32-bit floats. RewriteXFile checks the header, has
 * InflateX unpack a compressed body and picks TextLexer or BinaryLexer; both yield the same
 * Tokens, from which Parser builds a flat list of objects linked by index. Rewriter then walks
 * that list from the roots, checks the frames and meshes it meets and emits them through Writer.
 * Names are views into the input bytes, which must outlive the parse. A broken rule throws
 * Refused, which ends the whole rewrite.
 */
#include "platform/gfx/x_file.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

namespace gfx {
namespace {

struct Refused {
  std::string why;
};

[[noreturn]] void Refuse(std::string why) { throw Refused{std::move(why)}; }

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A value as the mesh keeps it: what is not a finite float becomes 0.
float Finite(double v) { return std::isfinite(v) && std::fabs(v) <= FLT_MAX ? float(v) : 0.f; }

// One unit from either lexer. The default kind is End, so an empty Token returned by Next marks
// the end of the input.
struct Token {
  enum Kind { End, Name, Number, String, Guid, Open, Close, Template };
  Kind kind = End;
  std::string_view text;  // a name, or the digits of a number (which may name an object)
  float number = 0;
};

Token Of(Token::Kind kind) {
  Token t;
  t.kind = kind;
  return t;
}

// --- the text form -------------------------------------------------------------

bool Delimiter(uint8_t c) { return c == ';' || c == ',' || c == '{' || c == '}' || c == '"' || c == '<'; }

// Gives no value unless the whole word is a number, and the lexer then takes it for a name:
// "3dsBox" stops after the 3 and fails the end check. The first-character test keeps "inf" and
// "nan", which from_chars would accept, as names.
std::optional<float> ParseNumber(std::string_view w) {
  const char c = w[0];
  if (!std::isdigit(uint8_t(c)) && !((c == '-' || c == '+' || c == '.') && w.size() > 1)) return std::nullopt;
  if (c == '+') w.remove_prefix(1);
  // "1.#IND00" and "-1.#QNAN0": what some exporters write for a NaN.
  const size_t hash = w.find('#');
  // For "1.#IND00" only "1." is parsed, to show that the word is numeric; the result is 0, not 1.
  std::string_view digits = hash == std::string_view::npos ? w : w.substr(0, hash);
  double v = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return hash == std::string_view::npos ? Finite(v) : 0.f;
}

class TextLexer {
 public:
  TextLexer(std::span<const uint8_t> b, size_t start) : b_(b), p_(start) {}

  // Passes over blanks, comments and separators until a token starts. Semicolons and commas carry
  // no structure here: the counts in the data say where a list ends, and Values checks them.
  Token Next() {
    const size_t n = b_.size();
    for (;;) {
      while (p_ < n && std::isspace(b_[p_])) ++p_;
      if (p_ >= n) return {};
      const uint8_t c = b_[p_];
      // A '#' opens a comment only where a token could start; inside a word it stays, which lets
      // "1.#IND00" reach ParseNumber whole.
      if (c == '#' || (c == '/' && p_ + 1 < n && b_[p_ + 1] == '/')) {
        while (p_ < n && b_[p_] != '\n' && b_[p_] != '\r') ++p_;
        continue;
      }
      if (c == ';' || c == ',') {
        ++p_;
        continue;
      }
      if (c == '{' || c == '}') {
        ++p_;
        return Of(c == '{' ? Token::Open : Token::Close);
      }
      if (c == '"' || c == '<') {
        const uint8_t close = c == '"' ? '"' : '>';
        size_t end = p_ + 1;
        while (end < n && b_[end] != close) ++end;
        if (end >= n) Refuse(c == '"' ? "unterminated string" : "unterminated GUID");
        Token t{c == '"' ? Token::String : Token::Guid, View(p_ + 1, end - p_ - 1)};
        p_ = end + 1;
        return t;
      }
      const size_t start = p_;
      while (p_ < n && !std::isspace(b_[p_]) && !Delimiter(b_[p_])) ++p_;
      const std::string_view word = View(start, p_ - start);
      if (word == "template") return {Token::Template, word};
      if (auto v = ParseNumber(word)) return {Token::Number, word, *v};
      return {Token::Name, word};
    }
  }

 private:
  std::string_view View(size_t at, size_t n) const { return {reinterpret_cast<const char*>(b_.data()) + at, n}; }
  std::span<const uint8_t> b_;
  size_t p_;
};

// --- the binary form ------------------------------------------------------------

class BinaryLexer {
 public:
  BinaryLexer(std::span<const uint8_t> b, unsigned floatSize) : b_(b), p_(16), floatSize_(floatSize) {}

  Token Next() {
    for (;;) {
      // A list is handed out one Number per call, so that Parser sees the same tokens as from
      // text. These reads need no bounds check because the whole list was measured against the
      // input when its count was read.
      if (listLeft_ > 0) {
        --listLeft_;
        Token t = Of(Token::Number);
        if (!listFloats_) {
          t.number = float(Le32(&b_[p_]));
        } else if (floatSize_ == 4) {
          float f;
          std::memcpy(&f, &b_[p_], 4);
          t.number = Finite(f);
        } else {
          double d;
          std::memcpy(&d, &b_[p_], 8);
          t.number = Finite(d);
        }
        p_ += listFloats_ ? floatSize_ : 4;
        return t;
      }
      if (p_ == b_.size()) return {};
      const uint16_t token = Le16(Take(2));
      switch (token) {
        case 0x01:  // name, string: length, bytes
        case 0x02: {
          const uint32_t length = Le32(Take(4));
          const uint8_t* bytes = Take(length);
          return {token == 1 ? Token::Name : Token::String, {reinterpret_cast<const char*>(bytes), length}};
        }
        case 0x03: return {Token::Number, {}, float(Le32(Take(4)))};
        case 0x05: Take(16); return Of(Token::Guid);
        case 0x06:  // integer list, float list: count, values
        case 0x07: {
          const uint32_t count = Le32(Take(4));
          listFloats_ = token == 0x07;
          // The product is taken in 64 bits so that a huge count cannot wrap: 0x20000001 values of
          // 8 bytes would come out as 8 bytes in 32 bits.
          if (uint64_t(count) * (listFloats_ ? floatSize_ : 4) > b_.size() - p_) Refuse("list past the end");
          listLeft_ = count;
          continue;
        }
        case 0x0A: return Of(Token::Open);
        case 0x0B: return Of(Token::Close);
        case 0x1F: return Of(Token::Template);
        default:
          // Punctuation and the type words of templates; a string's
          // terminator is one of them.
          if ((token >= 0x0C && token <= 0x14) || (token >= 0x28 && token <= 0x34)) continue;
          Refuse("unknown token");
      }
    }
  }

 private:
  const uint8_t* Take(uint64_t n) {
    if (n > b_.size() - p_) Refuse("the file ends inside a token");
    const uint8_t* at = b_.data() + p_;
    p_ += size_t(n);
    return at;
  }
  std::span<const uint8_t> b_;
  size_t p_;
  unsigned floatSize_;
  uint32_t listLeft_ = 0;
  bool listFloats_ = false;
};

// --- objects ----------------------------------------------------------------------

struct XObject {
  std::string_view type, name;
  std::vector<float> numbers;  // its data members in order, integers included
  std::vector<uint32_t> children;
  bool reference = false;  // "{ name }": a reference to an object elsewhere
};

// Objects and their data, without templates, whatever the form.
template <class Lexer>
class Parser {
 public:
  explicit Parser(Lexer& lexer) : lexer_(lexer) {}

  // Keeps the open objects on stack_, innermost last: a number goes to the top one and a '}'
  // closes it. The input is complete only if the stack is empty at its end.
  void Run() {
    for (;;) {
      const Token t = Next();
      switch (t.kind) {
        case Token::End:
          if (!stack_.empty()) Refuse("the file ends inside an object");
          return;
        case Token::Template: SkipTemplate(); break;
        case Token::Name: OpenObject(t.text); break;
        case Token::Open: Reference(); break;
        case Token::Close:
          if (stack_.empty()) Refuse("a '}' without its '{'");
          stack_.pop_back();
          break;
        case Token::Number:
          if (stack_.empty()) Refuse("data outside an object");
          if (++numbers_ > kMaxXNumbers) Refuse("more than " + std::to_string(kMaxXNumbers) + " values");
          objects[stack_.back()].numbers.push_back(t.number);
          break;
        case Token::String:
          if (stack_.empty()) Refuse("data outside an object");
          break;
        case Token::Guid: break;
      }
    }
  }

  std::vector<XObject> objects;
  std::vector<uint32_t> roots;

 private:
  Token Next() {
    if (!peeked_) return lexer_.Next();
    peeked_ = false;
    return peek_;
  }
  const Token& Peek() {
    if (!peeked_) peek_ = lexer_.Next();
    peeked_ = true;
    return peek_;
  }
  // A name made of digits, such as 01, comes from the text lexer as a Number and must pass as a
  // name here.
  bool NameNext() { return Peek().kind == Token::Name || Peek().kind == Token::Number; }

  uint32_t Add(XObject o) {
    if (objects.size() >= kMaxXObjects) Refuse("more than " + std::to_string(kMaxXObjects) + " objects");
    // The new object is entered in the innermost open object, or in roots when none is open. So it
    // has at most one parent, which always has a lower index, and Rewriter can walk the children
    // recursively without meeting a loop.
    const auto index = uint32_t(objects.size());
    (stack_.empty() ? roots : objects[stack_.back()].children).push_back(index);
    objects.push_back(std::move(o));
    return index;
  }

  // Drops a template's body by counting braces, starting at 1 for its own '{': with one nested
  // pair the depth goes 1, 2, 1, 0.
  void SkipTemplate() {
    if (Next().kind != Token::Name || Next().kind != Token::Open) Refuse("damaged template");
    for (int depth = 1; depth > 0;) {
      const Token t = Next();
      if (t.kind == Token::End) Refuse("the file ends inside a template");
      depth += t.kind == Token::Open ? 1 : t.kind == Token::Close ? -1 : 0;
    }
  }

  void OpenObject(std::string_view type) {
    XObject o;
    o.type = type;
    if (NameNext()) o.name = Next().text;
    if (Next().kind != Token::Open) Refuse("an object without its '{'");
    if (Peek().kind == Token::Guid) Next();
    // Checked before the push, so stack_ holds at most kMaxXNesting objects; this also bounds the
    // recursion of Rewriter::Frame.
    if (stack_.size() >= size_t(kMaxXNesting))
      Refuse("nested deeper than " + std::to_string(kMaxXNesting) + " levels");
    if (type == "Frame" && ++frames_ > kMaxXFrames) Refuse("more than " + std::to_string(kMaxXFrames) + " frames");
    const uint32_t index = Add(std::move(o));
    stack_.push_back(index);
  }

  void Reference() {
    if (!NameNext()) Refuse("a reference without a name");
    XObject o;
    o.type = "{}";
    o.name = Next().text;
    o.reference = true;
    if (Peek().kind == Token::Guid) Next();
    if (Next().kind != Token::Close) Refuse("a reference without its '}'");
    // At the top level there is no object to own the reference, so it is read and dropped.
    if (!stack_.empty()) Add(std::move(o));
  }

  Lexer& lexer_;
  Token peek_;
  bool peeked_ = false;
  std::vector<uint32_t> stack_;
  size_t frames_ = 0;
  size_t numbers_ = 0;
};

// Reads an object's values in order, each checked before it is used.
class Values {
 public:
  Values(const XObject& o, const char* what) : v_(o.numbers), what_(what) {}
  uint32_t Count(size_t max) {
    const float f = Take();
    // Checked before the cast, as converting a float outside the range of uint32_t is undefined.
    // Unlike Index, Count accepts its bound itself: Count(4) takes 4, while Index(4) stops at 3
    // and Index(0) refuses everything.
    if (!(f >= 0) || f != std::floor(f) || f > float(max)) Refuse(std::string("bad count in ") + what_);
    return uint32_t(f);
  }
  uint32_t Index(uint32_t size) {
    const float f = Take();
    if (!(f >= 0) || f != std::floor(f) || f >= float(size)) Refuse(std::string("index out of range in ") + what_);
    return uint32_t(f);
  }
  // Points into the object's own numbers without copying. Mesh keeps such pointers until it
  // writes, which works because the objects no longer change by then.
  const float* Floats(size_t n) {
    if (n > v_.size() - at_) Refuse(std::string("values missing in ") + what_);
    const float* p = v_.data() + at_;
    at_ += n;
    return p;
  }
  // Values left over mean that a count disagrees with the data, so they are refused, not ignored.
  void End() const {
    if (at_ != v_.size()) Refuse(std::string("unexpected values in ") + what_);
  }

 private:
  float Take() {
    if (at_ >= v_.size()) Refuse(std::string("values missing in ") + what_);
    return v_[at_++];
  }
  const std::vector<float>& v_;
  const char* what_;
  size_t at_ = 0;
};

// Faces as (corner count, indices...) runs.
struct Faces {
  std::vector<uint32_t> sizes;
  std::vector<uint32_t> indices;
};

// Splits the runs into sizes and indices: 3 0 1 2 4 0 2 3 1 with two faces gives sizes 3 4 and
// indices 0 1 2 0 2 3 1. The running total in corners belongs to the caller, who may carry it over
// several calls; its cap bounds the memory that many faces can take together.
Faces ReadFaces(Values& v, uint32_t faceCount, uint32_t vertexCount, size_t* corners) {
  Faces f;
  for (uint32_t i = 0; i < faceCount; ++i) {
    const uint32_t n = v.Count(kMaxXPolygon);
    *corners += n;
    if (*corners > kMaxXCorners) Refuse("more than " + std::to_string(kMaxXCorners) + " face corners");
    f.sizes.push_back(n);
    for (uint32_t k = 0; k < n; ++k) f.indices.push_back(v.Index(vertexCount));
  }
  return f;
}

class Writer {
 public:
  Writer() : out(kHeader, kHeader + 16) {}

  void Name(std::string_view s) {
    Word(1);
    Dword(uint32_t(s.size()));
    Bytes(s.data(), s.size());
  }
  void Open() { Word(0x0A); }
  void Close() { Word(0x0B); }
  // Lists exactly as long as the reads that take them: an empty one would
  // be taken for a value by the next read.
  void Ints(const std::vector<uint32_t>& v) {
    if (v.empty()) return;
    Word(6);
    Dword(uint32_t(v.size()));
    for (uint32_t x : v) Dword(x);
  }
  void Floats(const float* f, size_t n) {
    if (n == 0) return;
    Word(7);
    Dword(uint32_t(n));
    for (size_t i = 0; i < n; ++i) {
      uint32_t x;
      std::memcpy(&x, &f[i], 4);
      Dword(x);
    }
  }
  static constexpr char kHeader[] = "xof 0303bin 0032";
  std::vector<uint8_t> out;

 private:
  void Word(uint16_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)}); }
  void Dword(uint32_t v) { out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
  void Bytes(const char* p, size_t n) { out.insert(out.end(), p, p + n); }
};

// Writes what the mesh loader uses of the objects, checked, in the clean
// binary form.
class Rewriter {
 public:
  explicit Rewriter(const std::vector<XObject>& objects) : objects_(objects) {}

  void Roots(const std::vector<uint32_t>& roots) {
    for (uint32_t r : roots) {
      if (objects_[r].type == "Frame") Frame(objects_[r]);
      if (objects_[r].type == "Mesh") Mesh(objects_[r]);
    }
    if (!wroteAny_) Refuse("no frame and no mesh");
  }
  std::vector<uint8_t> Take() { return std::move(w_.out); }

 private:
  // Names matter only as being there or not (an unnamed frame holding just
  // a mesh is merged into its parent); bytes a name could not hold go.
  std::string Clean(std::string_view name) const {
    // Turns "Arm-L 01" into "ArmL01"; a name that loses all its characters, such as "--", becomes
    // "frame" so that it still counts as named.
    std::string s;
    for (char c : name.substr(0, 64))
      if (std::isalnum(uint8_t(c)) || c == '_') s += c;
    return s.empty() && !name.empty() ? "frame" : s;
  }

  void Frame(const XObject& f) {
    wroteAny_ = true;
    w_.Name("Frame");
    if (!f.name.empty()) w_.Name(Clean(f.name));
    w_.Open();
    const XObject* matrix = nullptr;
    for (uint32_t c : f.children) {
      if (objects_[c].type != "FrameTransformMatrix") continue;
      Values v(objects_[c], "a frame transform");
      v.Floats(16);
      v.End();
      matrix = &objects_[c];  // the last one holds
    }
    // Written before the child frames and meshes, wherever it stood among them in the input.
    if (matrix) {
      w_.Name("FrameTransformMatrix");
      w_.Open();
      w_.Floats(matrix->numbers.data(), 16);
      w_.Close();
    }
    for (uint32_t c : f.children) {
      if (objects_[c].type == "Frame") Frame(objects_[c]);
      if (objects_[c].type == "Mesh") Mesh(objects_[c]);
    }
    w_.Close();
  }

  // Works in two stages: it reads the mesh and the child objects it knows, keeping pointers into
  // their numbers, and then writes them in a fixed order, whatever order they came in. The lists
  // start with the number of kept faces, which has to be known before they are written.
  void Mesh(const XObject& m) {
    wroteAny_ = true;
    Values v(m, "a mesh");
    const uint32_t vertexCount = v.Count(kMaxXVertices);
    const float* positions = v.Floats(size_t(vertexCount) * 3);
    const uint32_t faceCount = v.Count(kMaxXCorners);
    // corners_ runs on across the meshes of the file, so the cap holds for all of them together.
    const Faces faces = ReadFaces(v, faceCount, vertexCount, &corners_);
    v.End();

    const XObject* normals = nullptr;
    uint32_t normalCount = 0;
    Faces normalFaces;
    std::vector<const float*> uvSets;
    std::vector<const XObject*> colourSets;
    const XObject* materialList = nullptr;
    std::vector<uint32_t> faceMaterials;
    uint32_t materialCount = 0;
    for (uint32_t c : m.children) {
      const XObject& o = objects_[c];
      if (o.type == "MeshNormals") {
        Values n(o, "mesh normals");
        normalCount = n.Count(kMaxXVertices);
        n.Floats(size_t(normalCount) * 3);
        if (n.Count(kMaxXCorners) != faceCount) Refuse("normal faces do not match the faces");
        size_t normalCorners = 0;
        normalFaces = ReadFaces(n, faceCount, normalCount, &normalCorners);
        n.End();
        normals = &o;  // a later set replaces an earlier one
      } else if (o.type == "MeshTextureCoords") {
        if (uvSets.size() == 8) Refuse("more than 8 sets of texture coordinates");
        Values t(o, "texture coordinates");
        if (t.Count(kMaxXVertices) != vertexCount) Refuse("texture coordinates do not match the vertices");
        uvSets.push_back(t.Floats(size_t(vertexCount) * 2));
        t.End();
      } else if (o.type == "MeshVertexColors") {
        if (colourSets.size() == 8) Refuse("more than 8 sets of vertex colours");
        Values k(o, "vertex colours");
        if (k.Count(kMaxXVertices) != vertexCount) Refuse("vertex colours do not match the vertices");
        // Each entry is five numbers, a vertex index and four floats. The index is checked here,
        // so the write below can cast it directly.
        for (uint32_t i = 0; i < vertexCount; ++i) {
          k.Index(vertexCount);
          k.Floats(4);
        }
        k.End();
        colourSets.push_back(&o);
      } else if (o.type == "MeshMaterialList") {
        if (materialList) Refuse("two material lists in one mesh");
        materialList = &o;
        Values l(o, "a material list");
        l.Count(kMaxXObjects);  // the count the list states; its entries decide
        const uint32_t n = l.Count(kMaxXCorners);
        if (n != faceCount && n != 1) Refuse("material indices do not match the faces");
        for (uint32_t i = 0; i < n; ++i) faceMaterials.push_back(l.Count(kMaxXObjects));
        l.End();
        // One index stands for the whole mesh; it is spread over all faces because the output has
        // one index per kept face.
        if (n == 1) faceMaterials.assign(faceCount, faceMaterials.front());
        // Each test adds 1 or 0. A reference counts as a material without being looked up, since
        // the output needs only the number of materials.
        for (uint32_t e : o.children) materialCount += objects_[e].reference || objects_[e].type == "Material";
      }
    }

    // Faces of fewer than three corners are no triangles; they go, with
    // what belongs to them.
    std::vector<bool> keep(faceCount);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < faceCount; ++i) {
      keep[i] = faces.sizes[i] >= 3;
      kept += keep[i] ? 1 : 0;
    }
    // Builds the number of kept faces, then the corner count and indices of each. With sizes 3, 2,
    // 4 the two-corner face is left out, kept is 2 and the faces start at 0, 3 and 5. The same
    // keep flags serve the faces, the normals and the materials, so that the three lists stay in
    // step.
    auto faceList = [&](const Faces& f) {
      std::vector<uint32_t> out = {kept};
      size_t at = 0;
      for (uint32_t i = 0; i < faceCount; ++i) {
        const uint32_t n = f.sizes[i];
        if (keep[i]) {
          out.push_back(n);
          out.insert(out.end(), f.indices.begin() + long(at), f.indices.begin() + long(at + n));
        }
        at += n;
      }
      return out;
    };

    w_.Name("Mesh");
    w_.Open();
    w_.Ints({vertexCount});
    w_.Floats(positions, size_t(vertexCount) * 3);
    w_.Ints(faceList(faces));
    if (normals) {
      w_.Name("MeshNormals");
      w_.Open();
      w_.Ints({normalCount});
      w_.Floats(normals->numbers.data() + 1, size_t(normalCount) * 3);
      w_.Ints(faceList(normalFaces));
      w_.Close();
    }
    for (const float* uv : uvSets) {
      w_.Name("MeshTextureCoords");
      w_.Open();
      w_.Ints({vertexCount});
      w_.Floats(uv, size_t(vertexCount) * 2);
      w_.Close();
    }
    for (const XObject* k : colourSets) {
      w_.Name("MeshVertexColors");
      w_.Open();
      w_.Ints({vertexCount});
      for (uint32_t i = 0; i < vertexCount; ++i) {
        // Number 0 is the count and entry i starts at 1 + 5 * i: for i = 2 the index is number 11
        // and the colour is numbers 12 to 15. They go out as two lists because a list holds either
        // integers or floats.
        w_.Ints({uint32_t(k->numbers[1 + 5 * size_t(i)])});
        w_.Floats(&k->numbers[2 + 5 * size_t(i)], 4);
      }
      w_.Close();
    }
    // Only how faces are grouped by material matters here; every material
    // becomes a plain one, references included.
    if (materialList && materialCount > 0) {
      std::vector<uint32_t> list = {materialCount, kept};
      for (uint32_t i = 0; i < faceCount; ++i)
        if (keep[i]) list.push_back(faceMaterials[i]);
      w_.Name("MeshMaterialList");
      w_.Open();
      w_.Ints(list);
      static constexpr float kPlain[11] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
      for (uint32_t i = 0; i < materialCount; ++i) {
        w_.Name("Material");
        w_.Open();
        w_.Floats(kPlain, 11);
        w_.Close();
      }
      w_.Close();
    }
    w_.Close();
  }

  const std::vector<XObject>& objects_;
  Writer w_;
  size_t corners_ = 0;
  bool wroteAny_ = false;
};

// The compressed forms: after the header and 6 bytes, blocks of (size, "CK",
// raw deflate data), each inflated with the previous block as its
// dictionary. The result is the plain form: the header with "txt " or
// "bin ", then the inflated data.
constexpr size_t kMszipBlock = 32786;

void InflateX(std::span<const uint8_t> b, bool text, std::vector<uint8_t>* plain) {
  plain->assign(b.begin(), b.begin() + 16);
  std::memcpy(plain->data() + 8, text ? "txt " : "bin ", 4);
  // RewriteXFile skips text up to the first line end, so without this the first line of inflated
  // data would be lost with the header.
  if (text) plain->push_back('\n');  // ends the header line
  z_stream zs{};
  // Negative window bits select raw deflate, as the blocks have no zlib header.
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) Refuse("cannot inflate");
  struct End {
    z_stream* zs;
    ~End() { inflateEnd(zs); }
  } end{&zs};
  std::vector<uint8_t> block(kMszipBlock);
  const size_t n = b.size();
  size_t p = 16 + 6;
  while (p + 3 < n) {
    const uint16_t length = Le16(&b[p]);
    if (length >= kMszipBlock || Le16(&b[p + 2]) != 0x4B43) Refuse("damaged compressed block");
    p += 4;
    // A block's length counts the two bytes after it (the next block's
    // size), which the last block does not have.
    if (p + length > n + 2) Refuse("compressed block past the end");
    zs.next_in = const_cast<Bytef*>(b.data() + p);
    // With 98 bytes left, a last block of length 100 passes the check above and is given only the
    // 98 that exist.
    zs.avail_in = uInt(std::min<size_t>(length, n - p));
    zs.next_out = block.data();
    zs.avail_out = uInt(block.size());
    const int ret = inflate(&zs, Z_SYNC_FLUSH);
    if (ret != Z_OK && ret != Z_STREAM_END) Refuse("damaged compressed data");
    const size_t produced = block.size() - zs.avail_out;
    if (plain->size() + produced > kMaxInflatedXBytes) Refuse("inflates past the size cap");
    plain->insert(plain->end(), block.begin(), block.begin() + long(produced));
    // The reset must come first, as it clears the window that the dictionary then fills with the
    // output just produced. zlib copies those bytes, so the next round may overwrite block.
    inflateReset(&zs);
    inflateSetDictionary(&zs, block.data(), uInt(produced));
    p += length;
  }
}

template <class Lexer>
std::vector<uint8_t> Rewrite(Lexer& lexer) {
  Parser<Lexer> parser(lexer);
  parser.Run();
  Rewriter rewriter(parser.objects);
  rewriter.Roots(parser.roots);
  return rewriter.Take();
}

}  // namespace

// out is assigned only once the whole rewrite has succeeded; on a refusal it keeps its old
// contents, and why, if given, gets the reason.
bool RewriteXFile(std::span<const uint8_t> bytes, std::vector<uint8_t>* out, std::string* why) {
  try {
    if (bytes.size() < 16 || std::memcmp(bytes.data(), "xof ", 4) != 0) Refuse("not an .x file");
    const auto format = std::string_view(reinterpret_cast<const char*>(bytes.data()) + 8, 4);
    const bool text = format == "txt " || format == "tzip";
    if (!text && format != "bin " && format != "bzip") Refuse("unknown .x format");
    // Four decimal digits: "0064" gives 64, and so 8 bytes a float for BinaryLexer. The text form
    // passes the same check but does not use the value.
    const unsigned bits = unsigned(bytes[12] - '0') * 1000 + unsigned(bytes[13] - '0') * 100 +
                          unsigned(bytes[14] - '0') * 10 + unsigned(bytes[15] - '0');
    if (bits != 32 && bits != 64) Refuse("unknown float size");
    // Declared out here because b, the tokens and the names of the objects point into it until
    // Rewrite returns.
    std::vector<uint8_t> plain;
    std::span<const uint8_t> b = bytes;
    if (format == "tzip" || format == "bzip") {
      InflateX(bytes, text, &plain);
      b = plain;
    }
    if (text) {
      size_t p = 16;  // the rest of the header line is not read
      while (p < b.size() && b[p] != '\n' && b[p] != '\r') ++p;
      // Steps over the line end; the min covers a header without one, where p + 1 would lie past
      // the data.
      TextLexer lexer(b, std::min(p + 1, b.size()));
      *out = Rewrite(lexer);
    } else {
      BinaryLexer lexer(b, bits / 8);
      *out = Rewrite(lexer);
    }
    return true;
  } catch (const Refused& r) {
    if (why) *why = r.why;
  } catch (const std::bad_alloc&) {
    if (why) *why = "out of memory";
  }
  return false;
}

}  // namespace gfx
