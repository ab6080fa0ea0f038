// A small option parser in the usual style: "--name VALUE", "--name=VALUE",
// "-x VALUE", "-xVALUE", clustered flags ("-lq"), and "--" to end the options
// so that a ROOT may begin with a dash.
#include "command_line.h"

#include <cstddef>

#include "value_parsers.h"

namespace ferrow_find {
namespace {

// Ties a table entry to its case in Parser::apply; a new option needs an enumerator, an entry in
// kOptions and a case there.
enum class Key {
    tags,
    extension,
    prefix,
    contains,
    modifiedAfter,
    modifiedBefore,
    createdAfter,
    createdBefore,
    minSize,
    maxSize,
    workers,
    longListing,
    print0,
    json,
    count,
    quiet,
    help,
    version
};

struct OptionDefinition {
    const char* longName;
    char shortName;  // '\0' when the option has only the long form
    // Decides how the words are split: a value may come from the same word or use up the next one,
    // and a flag given one with "=" is refused.
    bool takesValue;
    Key key;
};

const OptionDefinition kOptions[] = {
    {"tags", '\0', true, Key::tags},
    {"ext", 'e', true, Key::extension},
    {"prefix", '\0', true, Key::prefix},
    {"contains", '\0', true, Key::contains},
    {"modified-after", '\0', true, Key::modifiedAfter},
    {"modified-before", '\0', true, Key::modifiedBefore},
    {"created-after", '\0', true, Key::createdAfter},
    {"created-before", '\0', true, Key::createdBefore},
    {"min-size", '\0', true, Key::minSize},
    {"max-size", '\0', true, Key::maxSize},
    {"workers", 'j', true, Key::workers},
    {"long", 'l', false, Key::longListing},
    {"print0", '0', false, Key::print0},
    {"json", '\0', false, Key::json},
    {"count", 'c', false, Key::count},
    {"quiet", 'q', false, Key::quiet},
    {"help", 'h', false, Key::help},
    {"version", '\0', false, Key::version},
};

// Only the full name matches; an abbreviation such as "--ext" cut to "--ex" gives null, as does an
// empty name.
const OptionDefinition* findLong(const std::string& name) {
    for (const OptionDefinition& definition : kOptions)
        if (name == definition.longName) return &definition;
    return nullptr;
}

// The test for '\0' keeps a NUL character inside a word from matching the first entry that has no
// short form.
const OptionDefinition* findShort(char name) {
    for (const OptionDefinition& definition : kOptions)
        if (definition.shortName != '\0' && definition.shortName == name) return &definition;
    return nullptr;
}

// How an option is named in messages: as the user wrote it.
std::string displayName(const OptionDefinition& definition, bool asLong) {
    return asLong ? std::string("--") + definition.longName : std::string("-") + definition.shortName;
}

// Tags from several options gather in one list parted by single spaces, in the order given: "--ext
// txt --prefix ab" gives ".txt #ab".
void appendTag(std::string& list, const std::string& tag) {
    if (!list.empty()) list += ' ';
    list += tag;
}

// Turns single options into settings, then checks them against each other. It writes straight into
// the caller's outcome, which must outlive it; after a refusal, the settings made by earlier
// options are still there beside the error.
class Parser {
public:
    explicit Parser(ParseOutcome& outcome) : outcome_(outcome), options_(outcome.options) {}

    // Applies one option; false (with outcome_.error set) when it is refused.
    bool apply(const OptionDefinition& definition, const std::string& shownName, const std::string& value) {
        std::string reason;
        switch (definition.key) {
            case Key::tags:
                if (!checkTagList(value, reason)) return refuse(shownName, value, reason);
                appendTag(options_.nameTags, value);
                return true;
            // Only one leading dot is taken off, and one is put back after the check, so "tar.gz"
            // becomes ".tar.gz". A refusal quotes the value as it was typed.
            case Key::extension: {
                // "txt" and ".txt" both mean the extension .txt.
                const std::string text = !value.empty() && value[0] == '.' ? value.substr(1) : value;
                if (!checkTagText(text, reason)) return refuse(shownName, value, reason);
                appendTag(options_.nameTags, "." + text);
                return true;
            }
            case Key::prefix:
            case Key::contains:
                if (!checkTagText(value, reason)) return refuse(shownName, value, reason);
                // The mark in front tells the two kinds apart within the shared list: "ab" is
                // stored as "#ab" for --prefix and "@ab" for --contains.
                appendTag(options_.nameTags, (definition.key == Key::prefix ? "#" : "@") + value);
                return true;
            case Key::modifiedAfter:
                return timestamp(shownName, value, options_.modifiedAfter);
            case Key::modifiedBefore:
                return timestamp(shownName, value, options_.modifiedBefore);
            case Key::createdAfter:
                return timestamp(shownName, value, options_.createdAfter);
            case Key::createdBefore:
                return timestamp(shownName, value, options_.createdBefore);
            case Key::minSize:
            case Key::maxSize: {
                // Parsed into a local first, so that a refused value leaves the bound as it was. A
                // repeated option replaces the earlier bound.
                std::uint32_t bytes = 0;
                if (!parseSizeBound(value, bytes, reason)) return refuse(shownName, value, reason);
                (definition.key == Key::minSize ? options_.minSize : options_.maxSize) = bytes;
                return true;
            }
            case Key::workers:
                if (!parseWorkerCount(value, options_.workers, reason)) return refuse(shownName, value, reason);
                return true;
            case Key::longListing:
                return outputForm(OutputForm::longListing);
            case Key::print0:
                return outputForm(OutputForm::nulTerminated);
            case Key::json:
                return outputForm(OutputForm::jsonLines);
            case Key::count:
                return outputForm(OutputForm::count);
            case Key::quiet:
                options_.quiet = true;
                return true;
            case Key::help:
                // Reading goes on after this, so a later bad option still sets the error even
                // though help was asked for.
                outcome_.request = Request::help;
                return true;
            case Key::version:
                // Help wins over version in either order: it overwrites an earlier version
                // request, and here a later one leaves it alone.
                if (outcome_.request != Request::help) outcome_.request = Request::version;
                return true;
        }
        return true;
    }

    // Replaces any earlier message, so callers must stop at the first failure to keep the first
    // one. The false is there to be returned directly.
    bool fail(const std::string& message) {
        outcome_.error = message;
        return false;
    }

    // Cross-option checks once every word has been read.
    bool finish() {
        if (!bounds("--modified-after", options_.modifiedAfter, "--modified-before", options_.modifiedBefore))
            return false;
        if (!bounds("--created-after", options_.createdAfter, "--created-before", options_.createdBefore)) return false;
        // Equal bounds pass, since a file of exactly that size can match. The check waits until
        // the end because the two options may come in either order.
        if (options_.minSize && options_.maxSize && *options_.minSize > *options_.maxSize)
            return fail("--min-size is larger than --max-size, so no file could match");
        return true;
    }

private:
    bool refuse(const std::string& shownName, const std::string& value, const std::string& reason) {
        return fail(shownName + " '" + value + "': " + reason);
    }

    // The bound is stored as text, and an empty one means that the option was not given.
    bool timestamp(const std::string& shownName, const std::string& value, std::string& bound) {
        std::string reason;
        if (!parseTimestampBound(value, bound, reason)) return refuse(shownName, value, reason);
        return true;
    }

    bool outputForm(OutputForm form) {
        // Repeating the same form is accepted, so "-l -l" passes and "-l -0" is refused. The flag
        // is needed because the form alone can't tell a default from a choice.
        if (outputFormChosen_ && options_.outputForm != form)
            return fail("-l, -0, --json and -c choose the output form; give only one of them");
        options_.outputForm = form;
        outputFormChosen_ = true;
        return true;
    }

    // Both bounds exclusive: "after" must lie before "before" or no time fits.
    bool bounds(const char* afterName, const std::string& after, const char* beforeName, const std::string& before) {
        // This compares text, so it relies on parseTimestampBound writing times in a form whose
        // text order is their time order. Equal bounds are refused.
        if (after.empty() || before.empty() || after < before) return true;
        return fail(std::string(afterName) + " must be earlier than " + beforeName + ", or no file could match");
    }

    ParseOutcome& outcome_;
    // Refers to the options inside outcome_, not to a copy.
    Options& options_;
    bool outputFormChosen_ = false;
};

}  // namespace

// Takes the words without the program's name, since the first one is read like the others. Options
// and operands may be mixed. Failure shows only in outcome.error, and reading stops at the first
// one.
ParseOutcome parseCommandLine(const std::vector<std::string>& arguments) {
    ParseOutcome outcome;
    Parser parser(outcome);
    std::vector<std::string> operands;
    bool optionsEnded = false;

    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& word = arguments[index];
        // An empty word and a lone "-" count as operands, as does everything after "--".
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word[1] == '-') {
            const std::size_t equals = word.find('=');
            // The first "=" ends the name, so "--tags=a=b" gives the value "a=b". As the word
            // starts with two dashes, the "=" is at index 2 or later and the subtraction can't
            // wrap around.
            const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
            const OptionDefinition* definition = findLong(name);
            if (definition == nullptr) {
                parser.fail("unknown option '--" + name + "'");
                return outcome;
            }
            const std::string shown = displayName(*definition, true);
            std::string value;
            if (definition->takesValue) {
                if (equals != std::string::npos) {
                    value = word.substr(equals + 1);
                } else if (index + 1 < arguments.size()) {
                    // The next word is taken whatever it looks like, even "--" or one with a
                    // leading dash. Moving the index on keeps the loop from reading it again as an
                    // option.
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
            // Flags apply one by one from the left: "-qe txt" sets quiet, then gives "txt" to -e.
            const OptionDefinition* definition = findShort(word[position]);
            if (definition == nullptr) {
                parser.fail(std::string("unknown option '-") + word[position] + "'");
                return outcome;
            }
            const std::string shown = displayName(*definition, false);
            std::string value;
            if (definition->takesValue) {
                if (position + 1 < word.size()) {
                    // The rest is taken as it stands, so "-j4" gives "4", and "-e=txt" gives
                    // "=txt" with the sign kept.
                    value = word.substr(position + 1);
                } else if (index + 1 < arguments.size()) {
                    value = arguments[++index];
                } else {
                    parser.fail(shown + " needs a value");
                    return outcome;
                }
                // Ends the cluster after this option, or the letters of its value would be read as
                // further options.
                position = word.size();
            }
            if (!parser.apply(*definition, shown, value)) return outcome;
        }
    }

    // Counted only after all words are read, so that the message can tell how many were given.
    if (operands.size() > 1) {
        parser.fail("only one ROOT can be searched, but " + std::to_string(operands.size()) + " were given");
        return outcome;
    }
    if (!operands.empty()) {
        // Set apart from root, so that a ROOT typed by the user can be told from the default.
        outcome.options.rootGiven = true;
        outcome.options.root = operands.front();
    }
    // The result can be dropped because a failed check has already put its message into the
    // outcome.
    parser.finish();
    return outcome;
}

}  // namespace ferrow_find
