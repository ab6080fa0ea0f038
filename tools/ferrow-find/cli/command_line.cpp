// A small option parser in the usual style: "--name VALUE", "--name=VALUE",
// "-x VALUE", "-xVALUE", clustered flags ("-lq"), and "--" to end the options
// so that a ROOT may begin with a dash. -x and -X take every later word up to
// a word ";" as their command.
#include "cli/command_line.h"

#include <cstddef>
#include <ctime>

#include "cli/option_table.h"
#include "cli/value_parsers.h"

namespace ferrow_find {
namespace {

// How an option is named in messages: as the user wrote it.
std::string displayName(const OptionDefinition& definition, bool asLong) {
    return asLong ? std::string("--") + definition.longName : std::string("-") + definition.shortName;
}

void appendTag(std::string& list, const std::string& tag) {
    if (!list.empty()) list += ' ';
    list += tag;
}

// The later of two timestamp texts ("" is earlier than any), or the earlier.
void keepLater(std::string& bound, const std::string& candidate) {
    if (bound.empty() || candidate > bound) bound = candidate;
}
void keepEarlier(std::string& bound, const std::string& candidate) {
    if (bound.empty() || candidate < bound) bound = candidate;
}

class Parser {
public:
    Parser(ParseOutcome& outcome, std::int64_t nowSeconds)
        : outcome_(outcome), options_(outcome.options), nowSeconds_(nowSeconds) {}

    // Applies one option; false (with outcome_.error set) when it is refused.
    bool apply(const OptionDefinition& definition, const std::string& shownName, const std::string& value) {
        std::string reason;
        switch (definition.key) {
            case OptionKey::tags:
                if (!checkTagList(value, reason)) return refuse(shownName, value, reason);
                appendTag(options_.nameTags, value);
                return true;
            case OptionKey::extension: {
                // "txt" and ".txt" both mean the extension .txt.
                const std::string text = !value.empty() && value[0] == '.' ? value.substr(1) : value;
                if (!checkTagText(text, true, reason)) return refuse(shownName, value, reason);
                appendTag(options_.nameTags, "." + text);
                return true;
            }
            case OptionKey::prefix:
            case OptionKey::contains:
                if (!checkTagText(value, false, reason)) return refuse(shownName, value, reason);
                appendTag(options_.nameTags, (definition.key == OptionKey::prefix ? "#" : "@") + value);
                return true;
            case OptionKey::glob:
                if (value.empty()) return refuse(shownName, value, "the pattern is empty, so no name could match");
                options_.globs.push_back(value);
                return true;
            case OptionKey::regex:
                options_.regexes.push_back(value);
                return true;
            case OptionKey::ignoreCase:
                options_.ignoreCase = true;
                return true;
            case OptionKey::type: {
                EntryKindMask kind = 0;
                if (!parseEntryKind(value, kind, reason)) return refuse(shownName, value, reason);
                options_.kinds |= kind;
                return true;
            }
            case OptionKey::exclude:
                if (value.empty()) return refuse(shownName, value, "the pattern is empty");
                options_.excludes.push_back(value);
                return true;
            case OptionKey::maxDepth: {
                int depth = 0;
                if (!parseDepth(value, depth, reason)) return refuse(shownName, value, reason);
                options_.maxDepth = depth;
                return true;
            }
            case OptionKey::minDepth:
                if (!parseDepth(value, options_.minDepth, reason)) return refuse(shownName, value, reason);
                return true;
            case OptionKey::hidden:
                options_.hidden = true;
                return true;
            case OptionKey::oneFileSystem:
                options_.oneFileSystem = true;
                return true;
            case OptionKey::modifiedAfter:
                return timestamp(shownName, value, options_.modifiedAfter, true);
            case OptionKey::modifiedBefore:
                return timestamp(shownName, value, options_.modifiedBefore, false);
            case OptionKey::createdAfter:
                return timestamp(shownName, value, options_.createdAfter, true);
            case OptionKey::createdBefore:
                return timestamp(shownName, value, options_.createdBefore, false);
            case OptionKey::changedWithin:
            case OptionKey::changedBefore: {
                std::string moment;
                if (!parseTimeBound(value, nowSeconds_, moment, reason)) return refuse(shownName, value, reason);
                if (definition.key == OptionKey::changedWithin)
                    keepLater(options_.modifiedAfter, moment);
                else
                    keepEarlier(options_.modifiedBefore, moment);
                return true;
            }
            case OptionKey::minSize:
            case OptionKey::maxSize: {
                std::uint64_t bytes = 0;
                if (!parseSizeBound(value, bytes, reason)) return refuse(shownName, value, reason);
                (definition.key == OptionKey::minSize ? options_.minSize : options_.maxSize) = bytes;
                return true;
            }
            case OptionKey::longListing:
                return outputForm(OutputForm::longListing);
            case OptionKey::print0:
                return outputForm(OutputForm::nulTerminated);
            case OptionKey::json:
                return outputForm(OutputForm::jsonLines);
            case OptionKey::count:
                return outputForm(OutputForm::count);
            case OptionKey::color:
                if (value == "auto")
                    options_.color = ColorMode::automatic;
                else if (value == "always")
                    options_.color = ColorMode::always;
                else if (value == "never")
                    options_.color = ColorMode::never;
                else
                    return refuse(shownName, value, "expected auto, always or never");
                return true;
            case OptionKey::maxResults: {
                std::uint64_t count = 0;
                if (!parseResultCount(value, count, reason)) return refuse(shownName, value, reason);
                options_.maxResults = count;
                return true;
            }
            case OptionKey::firstResult:
                options_.maxResults = 1;
                return true;
            case OptionKey::exec:
            case OptionKey::execBatch:
                // The words themselves are taken by the caller (takeCommand).
                return true;
            case OptionKey::workers:
                if (!parseWorkerCount(value, options_.workers, reason)) return refuse(shownName, value, reason);
                return true;
            case OptionKey::quiet:
                options_.quiet = true;
                return true;
            case OptionKey::noErrors:
                options_.noErrors = true;
                return true;
            case OptionKey::help:
                outcome_.request = Request::help;
                return true;
            case OptionKey::version:
                if (outcome_.request != Request::help) outcome_.request = Request::version;
                return true;
        }
        return true;
    }

    // -x/-X: `firstWord` (the rest of a short cluster, may be empty) and every
    // later word up to ";" are the command. Returns the index of the last
    // word taken.
    std::size_t takeCommand(const OptionDefinition& definition, const std::string& shownName,
                            const std::string& firstWord, const std::vector<std::string>& arguments,
                            std::size_t index) {
        if (options_.commandMode != CommandMode::none) {
            fail("give only one of -x and -X, once");
            return arguments.size();
        }
        options_.commandMode = definition.key == OptionKey::exec ? CommandMode::eachResult : CommandMode::batch;
        if (!firstWord.empty()) options_.command.push_back(firstWord);
        while (index + 1 < arguments.size()) {
            const std::string& word = arguments[++index];
            if (word == ";") break;
            options_.command.push_back(word);
        }
        if (options_.command.empty()) fail(shownName + " needs a command");
        return index;
    }

    bool fail(const std::string& message) {
        if (outcome_.error.empty()) outcome_.error = message;
        return false;
    }

    // Cross-option checks once every word has been read.
    bool finish() {
        if (!bounds("--modified-after", options_.modifiedAfter, "--modified-before", options_.modifiedBefore))
            return false;
        if (!bounds("--created-after", options_.createdAfter, "--created-before", options_.createdBefore)) return false;
        if (options_.minSize && options_.maxSize && *options_.minSize > *options_.maxSize)
            return fail("--min-size is larger than --max-size, so no file could match");
        if (options_.maxDepth && options_.minDepth > *options_.maxDepth)
            return fail("--min-depth is larger than --max-depth, so no entry could match");
        if (options_.commandMode != CommandMode::none && outputFormChosen_)
            return fail("-x and -X run a command instead of printing: -l, -0, --json and -c do not apply");
        return true;
    }

private:
    bool refuse(const std::string& shownName, const std::string& value, const std::string& reason) {
        return fail(shownName + " '" + value + "': " + reason);
    }

    // Every bound given narrows the range: the latest "after", the earliest
    // "before".
    bool timestamp(const std::string& shownName, const std::string& value, std::string& bound, bool isLowerBound) {
        std::string reason, moment;
        if (!parseTimestampBound(value, moment, reason)) return refuse(shownName, value, reason);
        (isLowerBound ? keepLater : keepEarlier)(bound, moment);
        return true;
    }

    bool outputForm(OutputForm form) {
        if (outputFormChosen_ && options_.outputForm != form)
            return fail("-l, -0, --json and -c choose the output form; give only one of them");
        options_.outputForm = form;
        outputFormChosen_ = true;
        return true;
    }

    // Both bounds exclusive: "after" must lie before "before" or no time fits.
    bool bounds(const char* afterName, const std::string& after, const char* beforeName, const std::string& before) {
        if (after.empty() || before.empty() || after < before) return true;
        return fail(std::string(afterName) + " (or --changed-within) must be earlier than " + beforeName +
                    " (or --changed-before), or no file could match");
    }

    ParseOutcome& outcome_;
    Options& options_;
    const std::int64_t nowSeconds_;
    bool outputFormChosen_ = false;
};

}  // namespace

ParseOutcome parseCommandLine(const std::vector<std::string>& arguments, std::int64_t nowSeconds) {
    ParseOutcome outcome;
    Parser parser(outcome, nowSeconds);
    bool optionsEnded = false;

    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& word = arguments[index];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            outcome.options.roots.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word[1] == '-') {
            const std::size_t equals = word.find('=');
            const std::size_t nameLength = equals == std::string::npos ? word.size() - 2 : equals - 2;
            const OptionDefinition* definition = findLongOption(word.c_str() + 2, nameLength);
            if (definition == nullptr) {
                parser.fail("unknown option '--" + word.substr(2, nameLength) + "'");
                return outcome;
            }
            const std::string shown = displayName(*definition, true);
            std::string value;
            if (definition->valueKind == ValueKind::command) {
                index = parser.takeCommand(
                    *definition, shown, equals == std::string::npos ? "" : word.substr(equals + 1), arguments, index);
                if (!outcome.error.empty()) return outcome;
                continue;
            }
            if (definition->valueName != nullptr) {
                if (equals != std::string::npos) {
                    value = word.substr(equals + 1);
                } else if (index + 1 < arguments.size()) {
                    value = arguments[++index];
                } else {
                    parser.fail(shown + " needs a value");
                    return outcome;
                }
            } else if (equals != std::string::npos) {
                parser.fail(shown + " takes no value");
                return outcome;
            }
            if (!parser.apply(*definition, shown, value)) return outcome;
            continue;
        }
        // A cluster of short options; one that takes a value takes the rest of
        // the word, or else the next word.
        for (std::size_t position = 1; position < word.size(); ++position) {
            const OptionDefinition* definition = findShortOption(word[position]);
            if (definition == nullptr) {
                parser.fail(std::string("unknown option '-") + word[position] + "'");
                return outcome;
            }
            const std::string shown = displayName(*definition, false);
            std::string value;
            if (definition->valueKind == ValueKind::command) {
                index = parser.takeCommand(*definition, shown, word.substr(position + 1), arguments, index);
                if (!outcome.error.empty()) return outcome;
                break;
            }
            if (definition->valueName != nullptr) {
                if (position + 1 < word.size()) {
                    value = word.substr(position + 1);
                } else if (index + 1 < arguments.size()) {
                    value = arguments[++index];
                } else {
                    parser.fail(shown + " needs a value");
                    return outcome;
                }
                position = word.size();
            }
            if (!parser.apply(*definition, shown, value)) return outcome;
        }
    }
    parser.finish();
    return outcome;
}

ParseOutcome parseCommandLine(const std::vector<std::string>& arguments) {
    return parseCommandLine(arguments, static_cast<std::int64_t>(std::time(nullptr)));
}

}  // namespace ferrow_find
