// Reversing an expression over bytes, part by part.
#include "control/ReversedExpression.h"

#include <cctype>
#include <vector>

namespace glimra::control {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

class Reverser {
 public:
  explicit Reverser(std::string_view e) : e_(e) {}

  std::optional<std::string> whole() {
    std::string r;
    if (!alternatives(r) || at_ != e_.size()) return std::nullopt;
    return r;
  }

 private:
  // Alternatives up to a closing parenthesis or the end, each reversed, in
  // their own order.
  bool alternatives(std::string& out) {
    for (;;) {
      std::vector<std::string> items;
      while (at_ < e_.size() && e_[at_] != '|' && e_[at_] != ')') {
        std::string item;
        if (!atom(item) || !repeat(item)) return false;
        items.push_back(std::move(item));
      }
      for (auto i = items.rbegin(); i != items.rend(); ++i) out += *i;
      if (at_ >= e_.size() || e_[at_] != '|') return true;
      out += '|';
      ++at_;
    }
  }

  bool atom(std::string& out) {
    const char c = e_[at_];
    switch (c) {
      case '.':
        out += c;
        ++at_;
        return true;
      case '[': return charClass(out);
      case '\\': return escape(out);
      case '(': {
        ++at_;
        if (at_ < e_.size() && e_[at_] == '?') {
          if (at_ + 1 >= e_.size() || e_[at_ + 1] != ':') return false;
          at_ += 2;
        }
        out += "(?:";
        if (!alternatives(out) || at_ >= e_.size()) return false;
        ++at_;  // the closing parenthesis
        out += ')';
        return true;
      }
      // Anchors, and repeats or braces with nothing to repeat.
      case '^':
      case '$':
      case '*':
      case '+':
      case '?':
      case '{': return false;
      default:
        out += c;
        ++at_;
        return true;
    }
  }

  bool escape(std::string& out) {
    if (at_ + 1 >= e_.size()) return false;
    const std::size_t start = at_;
    const char c = e_[at_ + 1];
    at_ += 2;
    if (c == 'x') {
      if (at_ < e_.size() && e_[at_] == '{') {
        if (!through('}')) return false;
      } else {
        for (int k = 0; k < 2 && at_ < e_.size() && isHex(e_[at_]); ++k) ++at_;
      }
    } else if (c == '0') {
      for (int k = 0; k < 2 && at_ < e_.size() && e_[at_] >= '0' && e_[at_] <= '7'; ++k) ++at_;
    } else if (c == 'c') {
      if (at_ >= e_.size()) return false;
      ++at_;
    } else if (c == 'p' || c == 'P') {
      if (at_ < e_.size() && e_[at_] == '{') {
        if (!through('}')) return false;
      } else if (at_ < e_.size()) {
        ++at_;
      }
    } else if (std::string_view("dDwWsShHvVnrtfae").find(c) == std::string_view::npos &&
               std::isalnum(static_cast<unsigned char>(c)) != 0) {
      // A boundary, an anchor, a back reference, a quoted run and the like.
      return false;
    }
    out += e_.substr(start, at_ - start);
    return true;
  }

  bool charClass(std::string& out) {
    const std::size_t start = at_;
    ++at_;
    if (at_ < e_.size() && e_[at_] == '^') ++at_;
    if (at_ < e_.size() && e_[at_] == ']') ++at_;  // a bracket first is itself
    while (at_ < e_.size() && e_[at_] != ']') {
      if (e_[at_] == '\\') {
        if (at_ + 1 >= e_.size() || e_[at_ + 1] == 'Q' || e_[at_ + 1] == 'E') return false;
        at_ += 2;
      } else if (e_[at_] == '[' && at_ + 1 < e_.size() &&
                 std::string_view(":.=").find(e_[at_ + 1]) != std::string_view::npos) {
        if (e_[at_ + 1] != ':') return false;
        const std::size_t close = e_.find(":]", at_ + 2);
        if (close == std::string_view::npos) return false;
        at_ = close + 2;
      } else {
        ++at_;
      }
    }
    if (at_ >= e_.size()) return false;
    ++at_;
    out += e_.substr(start, at_ - start);
    return true;
  }

  // At most one repeat after an atom, kept on it; a lazy one matches the same bytes.
  bool repeat(std::string& item) {
    if (at_ >= e_.size()) return true;
    const char c = e_[at_];
    if (c == '*' || c == '+' || c == '?') {
      item += c;
      ++at_;
    } else if (c == '{') {
      const std::size_t start = at_++;
      const std::size_t first = at_;
      while (at_ < e_.size() && isDigit(e_[at_])) ++at_;
      if (at_ == first) return false;
      if (at_ < e_.size() && e_[at_] == ',') {
        ++at_;
        while (at_ < e_.size() && isDigit(e_[at_])) ++at_;
      }
      if (at_ >= e_.size() || e_[at_] != '}') return false;
      ++at_;
      item += e_.substr(start, at_ - start);
    } else {
      return true;
    }
    if (at_ < e_.size() && e_[at_] == '?') ++at_;
    // A possessive repeat, or a repeat of a repeat.
    return at_ >= e_.size() || std::string_view("*+?{").find(e_[at_]) == std::string_view::npos;
  }

  bool through(char close) {
    const std::size_t end = e_.find(close, at_);
    if (end == std::string_view::npos) return false;
    at_ = end + 1;
    return true;
  }

  std::string_view e_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<std::string> reversedExpression(std::string_view expression) {
  // The library reads an expression up to its first zero byte, which reversed
  // would cut it elsewhere.
  if (expression.find('\0') != std::string_view::npos) return std::nullopt;
  return Reverser(expression).whole();
}

}  // namespace glimra::control
