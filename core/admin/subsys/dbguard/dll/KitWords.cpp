/*
 * Builds the argument strings for the kit's shell scripts and checks the credentials before they
 * are used. Every word goes through ScriptWord: a word made only of the listed plain characters
 * passes unchanged, and any other word is single-quoted by ShellSingleQuoted, so a name with
 * spaces or quotes stays one argument.
 */
#include "KitWords.h"

#include "ShellWords.h"

namespace dbguard {

namespace {

// An allowlist: any character outside it, including spaces and quotes, forces quoting.
bool PlainChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == '@' || c == ':' || c == '$' || c == '#' || c == '+' || c == '=' || c == ',';
}

// The length 3 keeps the NUL character in the set; a bare literal would end at it.
bool HasLineBreak(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

}  // namespace

std::string ScriptWord(const std::string& text) {
    // Empty text is never treated as plain and so is passed to ShellSingleQuoted.
    bool plain = !text.empty();
    for (char c : text) plain = plain && PlainChar(c);
    return plain ? text : cfgstore::ShellSingleQuoted(text);
}

// The leading space lets flags be appended straight after the previous word.
const char* Flag(int set) { return set != 0 ? " Y" : " N"; }

// Word order is primary, secondary, tag, optional database, login, an empty quoted word, the three
// flags, then any dependency tags. For example, "a b t sa '' Y N Y".
std::string KitCreateArguments(const KitCreateWords& w) {
    std::string a = ScriptWord(w.primary) + " " + ScriptWord(w.secondary) + " " + ScriptWord(w.tag) + " ";
    if (w.database != nullptr) a += ScriptWord(*w.database) + " ";
    a += ScriptWord(w.login) + " ''";
    a += Flag(w.restoreExecutive);
    a += Flag(w.restoreDtc);
    a += Flag(w.bringIntoService);
    if (w.dependencies != nullptr)
        for (const std::string& tag : *w.dependencies) a.append(" ").append(ScriptWord(tag));
    return a;
}

std::string DatabaseListArguments(const std::string& primary, const std::string& secondary, const std::string& login) {
    return ScriptWord(primary) + " " + ScriptWord(secondary) + " " + ScriptWord(login) + " ''";
}

std::string CredentialProblem(const std::string& login, const std::string& password) {
    if (HasLineBreak(login)) return "The System Admin. ID may not contain a line break.";
    if (HasLineBreak(password)) return "The System Admin. Password may not contain a line break.";
    // size() counts bytes, so a multibyte character counts more than once against the limit.
    if (password.size() > kMaxPasswordBytes)
        return "The System Admin. Password is longer than " + std::to_string(kMaxPasswordBytes) + " characters.";
    return "";
}

}  // namespace dbguard
