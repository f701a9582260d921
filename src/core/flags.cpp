#include "core/flags.hpp"

#include <charconv>
#include <climits>

namespace {

enum class Kind { Bool, Text, Int };

struct FlagDef {
  const char* name;
  Kind kind;
  const char* help;
};

const FlagDef defs[] = {
    {"background", Kind::Bool, "inicia sem abrir a janela"},
    {"elevated-files", Kind::Bool, "uso interno"},
    {"elevated-for", Kind::Text, "uso interno"},
    {"port", Kind::Int, "uso interno"},
    {"token", Kind::Text, "uso interno"},
};

std::string usage(const std::string& program) {
  std::string out = "uso de " + program + ":\n";
  for (const auto& d : defs) {
    out += "  -";
    out += d.name;
    if (d.kind == Kind::Text) out += " texto";
    if (d.kind == Kind::Int) out += " número";
    out += "\n    \t";
    out += d.help;
    out += "\n";
  }
  return out;
}

std::optional<bool> parseBool(const std::string& v) {
  if (v == "1" || v == "t" || v == "T" || v == "true" || v == "TRUE" || v == "True") return true;
  if (v == "0" || v == "f" || v == "F" || v == "false" || v == "FALSE" || v == "False")
    return false;
  return std::nullopt;
}

std::optional<int> parseInt(const std::string& v) {
  long long n = 0;
  const char* b = v.data();
  const char* e = b + v.size();
  if (b != e && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, n);
  if (b == e || ec != std::errc() || p != e || n < INT_MIN || n > INT_MAX) return std::nullopt;
  return static_cast<int>(n);
}

FlagsResult fail(const std::string& program, const std::string& why) {
  return {std::nullopt, 2, why + "\n" + usage(program)};
}

}  // namespace

FlagsResult parseFlags(const std::string& program, const std::vector<std::string>& args) {
  Flags f;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    std::size_t dashes = arg[1] == '-' ? 2 : 1;
    if (dashes == 2 && arg.size() == 2) break;  // "--" ends the flags
    std::string body = arg.substr(dashes);
    if (body.empty() || body[0] == '-' || body[0] == '=')
      return fail(program, "opção malformada: " + arg);
    std::string name = body, value;
    bool hasValue = false;
    if (auto eq = body.find('='); eq != std::string::npos) {
      name = body.substr(0, eq);
      value = body.substr(eq + 1);
      hasValue = true;
    }
    const FlagDef* def = nullptr;
    for (const auto& d : defs)
      if (name == d.name) def = &d;
    if (!def) return fail(program, "opção desconhecida: -" + name);
    if (def->kind == Kind::Bool) {
      bool on = true;
      if (hasValue) {
        auto b = parseBool(value);
        if (!b) return fail(program, "valor inválido \"" + value + "\" para -" + name);
        on = *b;
      }
      (name == "background" ? f.background : f.elevatedFiles) = on;
      continue;
    }
    if (!hasValue) {
      if (i + 1 >= args.size()) return fail(program, "falta o valor de -" + name);
      value = args[++i];
    }
    if (def->kind == Kind::Int) {
      auto n = parseInt(value);
      if (!n) return fail(program, "valor inválido \"" + value + "\" para -" + name);
      f.port = *n;
    } else {
      (name == "token" ? f.token : f.elevatedFor) = value;
    }
  }
  return {f, 0, {}};
}
