/*
 * Turns a tool's described option table into a completion script for bash, zsh or fish. The three
 * builders walk the same groups through one visitor and choose what to offer for an option's value
 * from its ValueKind. Each builds its script as one string that passes through several readers,
 * C++, the shell and the shell's completion function, so the order of quoting matters.
 * writeCompletionScript picks the builder by the shell's name and writes the result to stdout.
 */
#include "common/cli/shell_completions.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>

#include "common/cli/value_words.h"

namespace ferrow_tools {
namespace {

void forEachOption(const std::vector<OptionTextGroup>& groups, const std::function<void(const OptionText&)>& visit) {
    for (const OptionTextGroup& group : groups)
        for (const OptionText& option : group.options) visit(option);
}

// "ferrow-find" as a shell function's name: "_ferrow_find".
std::string functionName(const std::string& program) {
    std::string name = "_";
    for (char c : program) name += c == '-' ? '_' : c;
    return name;
}

// Stops at the entry whose word is nullptr, so a list must end with one. The callers put the
// result inside single quotes, so no word may hold one.
std::string words(const ValueWord* list) {
    std::string text;
    for (; list->word != nullptr; ++list) {
        if (!text.empty()) text += ' ';
        text += list->word;
    }
    return text;
}

// fish's list of words with what each means: "f\t'regular file' d\t...",
// which fish reads again when it completes (the meanings hold no quote).
std::string fishWords(const ValueWord* list) {
    std::string text;
    for (; list->word != nullptr; ++list) {
        if (!text.empty()) text += ' ';
        // The script gets a backslash and a 't', not a tab: fish leaves them alone inside the
        // double quotes and makes them a tab on the second reading, where it parts the word from
        // its meaning.
        text += std::string(list->word) + "\\t'" + list->meaning + "'";
    }
    return "\"" + text + "\"";
}

// The option's spellings, "-t --type", as the shell sees them.
std::string spellings(const OptionText& option, const char* separator = " ") {
    std::string text;
    if (option.shortName != '\0') {
        text += '-';
        text += option.shortName;
    }
    if (option.longName != nullptr) {
        if (!text.empty()) text += separator;
        text += "--";
        text += option.longName;
    }
    return text;
}

// The first line of the option's help, for the shells that show one.
std::string summary(const OptionText& option) {
    std::string text(option.help);
    const std::size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    while (!text.empty() && (text.back() == ',' || text.back() == ';' || text.back() == ':')) text.pop_back();
    return text;
}

std::string escaped(const std::string& text, const std::string& special) {
    std::string out;
    for (char c : text) {
        if (special.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// Quoted for a POSIX shell's single quotes.
std::string singleQuoted(const std::string& text) {
    // A single quote can't be escaped inside single quotes, so each one closes the string, adds an
    // escaped quote and opens the string again.
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::string bashCompletion(const std::string& program, const std::vector<OptionTextGroup>& groups) {
    std::string allOptions, valueOptions, commandOptions, fileOptions;
    std::string kindOptions, colorOptions, sortOptions, colorLongName;
    // A flag lands only in allOptions. The kind, color and sort options are noted twice, in
    // valueOptions and under their own name; the latter is assigned, not appended, so a later
    // option of the same kind replaces an earlier one.
    forEachOption(groups, [&](const OptionText& option) {
        const std::string names = spellings(option);
        allOptions += (allOptions.empty() ? "" : " ") + names;
        if (option.valueKind == ValueKind::command)
            commandOptions += (commandOptions.empty() ? "" : "|") + spellings(option, "|");
        else if (option.valueKind == ValueKind::file)
            fileOptions += (fileOptions.empty() ? "" : "|") + spellings(option, "|");
        else if (option.valueName != nullptr)
            valueOptions += (valueOptions.empty() ? "" : "|") + spellings(option, "|");
        if (option.valueKind == ValueKind::kind) kindOptions = spellings(option, "|");
        if (option.valueKind == ValueKind::sortKey) sortOptions = spellings(option, "|");
        if (option.valueKind == ValueKind::colorMode) {
            colorOptions = spellings(option, "|");
            if (option.longName != nullptr) colorLongName = option.longName;
        }
    });
    // For "--color=ne" bash gives the words --color, = and ne, so the option stands two places
    // back. For "--color=" the current word is the "=" itself, and it is emptied so that every
    // value matches.
    std::string text = "# bash completion for " + program + ", written from its option table.\n" +
                       functionName(program) +
                       "() {\n"
                       "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                       "    # bash splits \"--color=never\" at '=' (COMP_WORDBREAKS): the option is\n"
                       "    # then the word before the '='.\n"
                       "    if [[ $cur == = ]]; then\n"
                       "        cur=\n"
                       "    elif [[ $prev == = ]] && ((COMP_CWORD >= 2)); then\n"
                       "        prev=${COMP_WORDS[COMP_CWORD-2]}\n"
                       "    fi\n";
    // This comes before the option blocks because a command's words may look like options. With
    // "-x gz" command_at is 1 and COMP_CWORD 2, so program names are offered; with "-x gzip a"
    // COMP_CWORD is 3, so files are. COMP_WORDS holds words as typed, hence the arm for a
    // backslash before the ';'.
    if (!commandOptions.empty())
        text +=
            "    local i command_at=0\n"
            "    # Inside the command of -x or -X: a program, then files, up to ';'.\n"
            "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
            "        case ${COMP_WORDS[i]} in\n"
            "            " +
            commandOptions +
            ") command_at=$i ;;\n"
            "            ';' | '\\;') command_at=0 ;;\n"
            "        esac\n"
            "    done\n"
            "    if ((command_at > 0)); then\n"
            "        if ((command_at == COMP_CWORD - 1)); then\n"
            "            mapfile -t COMPREPLY < <(compgen -c -- \"$cur\")\n"
            "        else\n"
            "            compopt -o filenames 2>/dev/null\n"
            "            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
            "        fi\n"
            "        return\n"
            "    fi\n";
    // Serves a bash whose COMP_WORDBREAKS lacks '=', where "--color=ne" arrives as one word. The
    // prefix is cut off to match the value and put back with -P, because the reply replaces the
    // whole word.
    if (!colorLongName.empty())
        text +=
            "    case $cur in\n"
            "        --" +
            colorLongName +
            "=*)\n"
            "            mapfile -t COMPREPLY < <(compgen -P --" +
            colorLongName + "= -W '" + words(kColorModeWords) + "' -- \"${cur#--" + colorLongName +
            "=}\")\n"
            "            return ;;\n"
            "    esac\n";
    // One arm of the case on the previous word: after `options`, `reply`.
    const auto arm = [&text](const std::string& options, const std::string& reply) {
        // An arm without a pattern would be a syntax error in bash, so an empty list gets no arm.
        if (!options.empty()) text += "        " + options + ")\n            " + reply + "\n            return ;;\n";
    };
    text += "    case $prev in\n";
    // Bash takes the first arm that matches, and the kind, color and sort options are in
    // valueOptions as well. Their arms must come before that one, whose empty reply would hide
    // their words.
    arm(kindOptions, "mapfile -t COMPREPLY < <(compgen -W '" + words(kEntryKindWords) + "' -- \"$cur\")");
    arm(colorOptions, "mapfile -t COMPREPLY < <(compgen -W '" + words(kColorModeWords) + "' -- \"$cur\")");
    arm(sortOptions, "mapfile -t COMPREPLY < <(compgen -W '" + words(kSortKeyWords) + "' -- \"$cur\")");
    arm(fileOptions, "compopt -o filenames 2>/dev/null\n            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")");
    arm(valueOptions, "COMPREPLY=()");
    text +=
        "    esac\n"
        "    if [[ $cur == -* ]]; then\n"
        "        mapfile -t COMPREPLY < <(compgen -W '" +
        allOptions +
        "' -- \"$cur\")\n"
        "        return\n"
        "    fi\n"
        "    # Only a ROOT is a file name: bash then adds the '/' of a directory,\n"
        "    # which an option's value (-t d) must not get.\n"
        "    compopt -o filenames 2>/dev/null\n"
        "    mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")\n"
        "}\n"
        "complete -F " +
        functionName(program) + " " + program + "\n";
    return text;
}

std::string zshCompletion(const std::string& program, const std::vector<OptionTextGroup>& groups) {
    // -s lets single-letter flags be clustered and -S ends the options at "--", which matches how
    // readOptionWords splits words.
    std::string text = "#compdef " + program + "\n# zsh completion for " + program +
                       ", written from its option table.\n\n"
                       "_arguments -s -S \\\n";
    forEachOption(groups, [&](const OptionText& option) {
        // With a value, "-t+" takes it in the same word or the next, and
        // "--type=" after '=' or in the next word; without the marks zsh
        // offers nothing after "--color=".
        std::string names;
        const bool takesValue = option.valueName != nullptr && option.valueKind != ValueKind::command;
        const std::string shortName =
            option.shortName != '\0' ? std::string("-") + option.shortName + (takesValue ? "+" : "") : "";
        const std::string longName =
            option.longName != nullptr ? std::string("--") + option.longName + (takesValue ? "=" : "") : "";
        // The braces stand outside the quotes so that zsh expands them into one spec for each
        // spelling.
        if (!shortName.empty() && !longName.empty())
            names = "{" + shortName + "," + longName + "}";
        else
            names = shortName.empty() ? longName : shortName;
        // Quoted from the inside out: first the characters that _arguments reads as marks in a
        // spec, then the shell's single quote. In the other order the backslash in the quote's
        // replacement would be escaped too and break the string.
        std::string description = escaped(summary(option), "[]:\\");
        std::string quotedDescription;
        for (char c : description) quotedDescription += c == '\'' ? std::string("'\\''") : std::string(1, c);
        // The leading '*' lets the option be given more than once. The quote opened before the
        // bracket is closed only after the switch, so what the cases append must hold no single
        // quote.
        std::string argument = "'*'" + names + "'[" + quotedDescription + "]";
        switch (option.valueKind) {
            case ValueKind::none:
                break;
            case ValueKind::kind:
                argument += ":kind:(" + words(kEntryKindWords) + ")";
                break;
            case ValueKind::colorMode:
                argument += ":when:(" + words(kColorModeWords) + ")";
                break;
            case ValueKind::sortKey:
                argument += ":key:(" + words(kSortKeyWords) + ")";
                break;
            case ValueKind::command:
                argument += ":command:_command_names -e";
                break;
            case ValueKind::file:
                argument += std::string(":") + option.valueName + ":_files";
                break;
            case ValueKind::number:
            case ValueKind::text:
                // An action of one space makes zsh show the value's name but offer no words.
                // valueName must not be nullptr here, as it is joined to a string.
                argument += std::string(":") + option.valueName + ": ";
                break;
        }
        text += "  " + argument + "' \\\n";
    });
    // Operands are completed as directories. Without a trailing backslash, this line ends the
    // _arguments call.
    text += "  '*:root:_files -/'\n";
    return text;
}

std::string fishCompletion(const std::string& program, const std::vector<OptionTextGroup>& groups) {
    std::string text = "# fish completion for " + program +
                       ", written from its option table.\n"
                       "complete -c " +
                       program + " -f -a '(__fish_complete_directories)'\n";
    forEachOption(groups, [&](const OptionText& option) {
        std::string line = "complete -c " + program;
        if (option.shortName != '\0') line += std::string(" -s ") + option.shortName;
        if (option.longName != nullptr) line += std::string(" -l ") + option.longName;
        switch (option.valueKind) {
            case ValueKind::none:
                break;
            case ValueKind::kind:
                line += " -x -a " + fishWords(kEntryKindWords);
                break;
            case ValueKind::colorMode:
                line += " -x -a " + fishWords(kColorModeWords);
                break;
            case ValueKind::sortKey:
                line += " -x -a " + fishWords(kSortKeyWords);
                break;
            case ValueKind::command:
                line += " -x -a '(__fish_complete_command)'";
                break;
            case ValueKind::file:
                // -F brings file names back for this option, against the -f of the first line.
                line += " -r -F";
                break;
            case ValueKind::number:
            case ValueKind::text:
                line += " -x";
                break;
        }
        line += " -d " + singleQuoted(summary(option));
        text += line + "\n";
    });
    return text;
}

int writeCompletionScript(int argc, char** argv, const std::string& program,
                          const std::vector<OptionTextGroup>& groups) {
    const std::string writer = program + "-completions";
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s bash|zsh|fish\n", writer.c_str());
        return 2;
    }
    std::string script;
    if (std::strcmp(argv[1], "bash") == 0)
        script = bashCompletion(program, groups);
    else if (std::strcmp(argv[1], "zsh") == 0)
        script = zshCompletion(program, groups);
    else if (std::strcmp(argv[1], "fish") == 0)
        script = fishCompletion(program, groups);
    else {
        std::fprintf(stderr, "%s: unknown shell '%s'\n", writer.c_str(), argv[1]);
        return 2;
    }
    std::fwrite(script.data(), 1, script.size(), stdout);
    // Flushing before the status is chosen lets a failed write of the buffered text show up as 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace ferrow_tools
