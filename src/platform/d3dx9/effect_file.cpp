// The effect-file parser: a small tokenizer over the text, a recursive-descent reader for the
// declarations, and a brace-counting scan that lifts each GLSL program body out unchanged.
#include "platform/d3dx9/effect_file.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace
{
// Render states a pass may set, with their Direct3D state numbers and the kind of value each
// takes. The numbers are the documented D3DRENDERSTATETYPE values.
enum EStateValueKind
{
    // ZEnable = true stores 1 and false stores 0, through BOOL_VALUES.
    eValueBool,
    eValueBlend,
    eValueCompare,
    eValueCull,
    // Has no word table, so only a number is accepted, for example AlphaRef = 0x80 for 128.
    eValueInteger,
    eValueAddress,
    eValueFilter,
    // The one kind whose stored u32 is not a number in its own right but the bit pattern of a
    // float.
    eValueFloat,
};

// One row of a state table, used for both render states and sampler states. ParseKnownState
// matches the name without regard to case and stores the state number, while the kind tells
// ParseStateValue which words are valid on the right of the '='.
struct TStateName
{
    const char* name;
    u32 state;
    EStateValueKind kind;
};

// A name missing here is reported as an unknown state by ParseAssignment. VertexShader and
// PixelShader are not listed because their value is a program name, which ParseAssignment resolves
// before it looks here.
const TStateName STATE_NAMES[] = {
    {"ZEnable", 7, eValueBool},           {"ZWriteEnable", 14, eValueBool},
    {"AlphaTestEnable", 15, eValueBool},  {"SrcBlend", 19, eValueBlend},
    {"DestBlend", 20, eValueBlend},       {"CullMode", 22, eValueCull},
    {"AlphaRef", 24, eValueInteger},      {"AlphaFunc", 25, eValueCompare},
    {"AlphaBlendEnable", 27, eValueBool}, {"FogEnable", 28, eValueBool},
    {"Lighting", 137, eValueBool},
};

// Sampler states a sampler_state block may set, with their D3DSAMPLERSTATETYPE numbers.
const TStateName SAMPLER_STATE_NAMES[] = {
    {"AddressU", 1, eValueAddress},    {"AddressV", 2, eValueAddress},
    {"AddressW", 3, eValueAddress},    {"BorderColor", 4, eValueInteger},
    {"MagFilter", 5, eValueFilter},    {"MinFilter", 6, eValueFilter},
    {"MipFilter", 7, eValueFilter},    {"MipMapLodBias", 8, eValueFloat},
    {"MaxMipLevel", 9, eValueInteger}, {"MaxAnisotropy", 10, eValueInteger},
};

// Maps a word that may stand as a state value to the number stored for it. LookUpValue searches
// these tables without regard to case.
struct TValueName
{
    const char* name;
    u32 value;
};

// D3DBLEND, D3DCMPFUNC and D3DCULL values.
const TValueName BLEND_VALUES[] = {
    {"Zero", 1},      {"One", 2},           {"SrcColor", 3},     {"InvSrcColor", 4},
    {"SrcAlpha", 5},  {"InvSrcAlpha", 6},   {"DestAlpha", 7},    {"InvDestAlpha", 8},
    {"DestColor", 9}, {"InvDestColor", 10}, {"SrcAlphaSat", 11},
};
const TValueName COMPARE_VALUES[] = {
    {"Never", 1},   {"Less", 2},     {"Equal", 3},        {"LessEqual", 4},
    {"Greater", 5}, {"NotEqual", 6}, {"GreaterEqual", 7}, {"Always", 8},
};
const TValueName CULL_VALUES[] = {{"None", 1}, {"CW", 2}, {"CCW", 3}};
const TValueName BOOL_VALUES[] = {{"false", 0}, {"true", 1}};
// D3DTEXTUREADDRESS and D3DTEXTUREFILTERTYPE values.
const TValueName ADDRESS_VALUES[] = {
    {"Wrap", 1}, {"Mirror", 2}, {"Clamp", 3}, {"Border", 4}, {"MirrorOnce", 5},
};
const TValueName FILTER_VALUES[] = {{"None", 0}, {"Point", 1}, {"Linear", 2}, {"Anisotropic", 3}};

struct TTypeName
{
    const char* name;
    EEffectParamType type;
};

// Several spellings may lead to one type: texture and texture2D both become eEffectTexture. The
// row's type also decides in Parse whether the declaration is read as a sampler or as a plain
// parameter.
const TTypeName TYPE_NAMES[] = {
    {"float", eEffectFloat},         {"float2", eEffectFloat2},
    {"float3", eEffectFloat3},       {"float4", eEffectFloat4},
    {"float4x4", eEffectFloat4x4},   {"texture", eEffectTexture},
    {"texture2D", eEffectTexture},   {"textureCUBE", eEffectTextureCube},
    {"sampler2D", eEffectSampler2D}, {"samplerCUBE", eEffectSamplerCube},
};
// "sampler" takes the kind of the texture it samples.
const char* const ANY_SAMPLER_TYPE = "sampler";

// Comparison for the words of the language itself: keywords, types, state names and state values.
// Names that the file declares are compared exactly instead, so "Foo" and "foo" are two
// parameters, while "PASS" and "pass" are one keyword.
bool SameWord(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

enum ETokenKind
{
    eTokenEnd,
    eTokenName,
    eTokenNumber,
    eTokenSymbol,
};

// A token owns a copy of its text, which stays empty for eTokenEnd; some error messages therefore
// print "end of file" in its place. The line is the one the token starts on.
struct TToken
{
    ETokenKind kind;
    std::string text;
    u32 line;
};

// Reads the text once from front to back and appends what it finds to the effect. Parse picks a
// reader by the first word of each declaration, and the readers pull tokens through Next and Peek.
// Records refer to each other by index into the effect's vectors, which holds because entries are
// only appended. Each reader returns false once Fail has recorded an error, and that false is
// passed straight up to Parse. One parser object serves one text.
class CEffectParser
{
public:
    CEffectParser(const char* text, size_t length, const char* fileName, TEffectFile* effect)
        : mText(text), mLength(length), mFileName(fileName), mEffect(effect)
    {
    }

    bool Parse(std::string* error);

private:
    // Tokens.
    void SkipBlanksAndComments();
    TToken Next();
    const TToken& Peek();
    bool Fail(u32 line, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool Expect(const char* symbol);
    bool ExpectName(TToken* token, const char* what);

    // Declarations.
    bool ParseParameter(const TToken& typeToken, EEffectParamType type);
    bool ParseInitialValue(TEffectParameter* parameter);
    bool ParseProgram(bool vertex);
    bool ParseProgramBody(TEffectProgram* program, u32 nameLine);
    bool ParseTechnique();
    bool ParsePass(TEffectTechnique* technique);
    bool ParseAssignment(TEffectPass* pass);
    bool ParseStateValue(const TToken& nameToken, const TStateName& state, u32* value);
    // A state of the table: its value is read into states (at most MAX_EFFECT_PASS_STATES of
    // them) with the closing ';'. *known tells whether the name is in the table.
    bool ParseKnownState(const TToken& name, const TStateName* table, size_t count,
                         const char* owner, const std::string& ownerName,
                         std::vector<TEffectState>* states, bool* known);
    bool CheckNewName(const TToken& token);
    // Samplers.
    bool ParseSampler(const TToken& typeToken, bool anyKind, EEffectParamType type);
    bool ParseSamplerBody(TEffectParameter* sampler);
    bool ParseSamplerTexture(TEffectParameter* sampler);
    bool ParseSamplerAssignment(TEffectParameter* sampler);
    // Gives the samplers and the textures sampled directly their units, in file order.
    bool NumberSamplers();

    const char* mText;
    size_t mLength;
    // The next unread character. While a token is peeked this already stands behind that token, so
    // code that reads mText directly must not run with a peek pending.
    size_t mPos = 0;
    // The line of mPos, counted from 1. Whatever moves mPos over a newline has to raise this too,
    // or later error lines drift.
    u32 mLine = 1;
    // Borrowed like mText, so both must outlive the parser.
    const char* mFileName;
    TEffectFile* mEffect;
    bool mHavePeek = false;
    TToken mPeek;
    // The first error, already formatted; empty as long as nothing has failed.
    std::string mError;
};

// Returns false in each case so that callers can write "return Fail(...)". The text has the form
// "name(12): error: what", and parts that do not fit the buffers are cut off.
bool CEffectParser::Fail(u32 line, const char* format, ...)
{
    // The first error wins, since it is the one nearest to the cause; a later call from an outer
    // reader leaves it alone.
    if (!mError.empty())
    {
        return false;
    }
    char what[256];
    va_list args;
    va_start(args, format);
    vsnprintf(what, sizeof(what), format, args);
    va_end(args);
    char text[512];
    snprintf(text, sizeof(text), "%s(%u): error: %s", mFileName, line, what);
    mError = text;
    return false;
}

// Leaves mPos on the first character that is neither blank nor comment, or at mLength.
// ParseProgramBody also calls it to step over comments inside GLSL text.
void CEffectParser::SkipBlanksAndComments()
{
    while (mPos < mLength)
    {
        char c = mText[mPos];
        if (c == '\n')
        {
            ++mLine;
            ++mPos;
        }
        else if (c == ' ' || c == '\t' || c == '\r')
        {
            ++mPos;
        }
        else if (c == '/' && mPos + 1 < mLength && mText[mPos + 1] == '/')
        {
            while (mPos < mLength && mText[mPos] != '\n')
            {
                ++mPos;
            }
        }
        else if (c == '/' && mPos + 1 < mLength && mText[mPos + 1] == '*')
        {
            mPos += 2;
            while (mPos < mLength &&
                   !(mText[mPos] == '*' && mPos + 1 < mLength && mText[mPos + 1] == '/'))
            {
                mLine += mText[mPos] == '\n' ? 1 : 0;
                ++mPos;
            }
            // A block comment that is never closed runs to the end of the text, and the next token
            // is then eTokenEnd.
            mPos = mPos < mLength ? mPos + 2 : mLength;
        }
        else
        {
            return;
        }
    }
}

bool IsNameStart(char c)
{
    // The cast matters for bytes above 127: where char is signed they would be negative, and
    // isalpha is undefined for such values.
    return isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsNameChar(char c)
{
    return isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Needs pos below length. A sign or dot counts only when a digit or dot follows, so "-5", ".5" and
// "-.5" start a number while a lone "-" becomes a symbol.
bool IsNumberStart(const char* text, size_t pos, size_t length)
{
    char c = text[pos];
    if (isdigit(static_cast<unsigned char>(c)))
    {
        return true;
    }
    bool signOrDot = c == '-' || c == '+' || c == '.';
    return signOrDot && pos + 1 < length &&
           (isdigit(static_cast<unsigned char>(text[pos + 1])) || text[pos + 1] == '.');
}

// Hands out the peeked token if there is one, otherwise cuts a new one from the text. At the end
// of the text it keeps returning eTokenEnd, so loops over tokens have to test for that kind or
// fail on it.
TToken CEffectParser::Next()
{
    if (mHavePeek)
    {
        mHavePeek = false;
        return mPeek;
    }
    // Blanks go first so that the line stored in the token is its own and not that of the token
    // before.
    SkipBlanksAndComments();
    TToken token{eTokenEnd, "", mLine};
    if (mPos >= mLength)
    {
        return token;
    }
    size_t start = mPos;
    if (IsNameStart(mText[mPos]))
    {
        while (mPos < mLength && IsNameChar(mText[mPos]))
        {
            ++mPos;
        }
        token.kind = eTokenName;
    }
    else if (IsNumberStart(mText, mPos, mLength))
    {
        ++mPos;
        // Letters are taken along so that "0x80" stays one token. The scan does not check the
        // form: "1.5f" is also one number token, and ParseFloat refuses it later.
        while (mPos < mLength && (IsNameChar(mText[mPos]) || mText[mPos] == '.'))
        {
            ++mPos;
        }
        token.kind = eTokenNumber;
    }
    else
    {
        // Symbols are one character each, whatever the character is; readers reject those they do
        // not expect.
        ++mPos;
        token.kind = eTokenSymbol;
    }
    token.text.assign(mText + start, mPos - start);
    return token;
}

// Looks one token ahead without consuming it. The reference points at mPeek, which the next fresh
// Peek overwrites, so copy the token if it has to last longer.
const TToken& CEffectParser::Peek()
{
    if (!mHavePeek)
    {
        mPeek = Next();
        mHavePeek = true;
    }
    return mPeek;
}

// Consumes the next token even when it is the wrong one. That is harmless because a failure ends
// the parse.
bool CEffectParser::Expect(const char* symbol)
{
    TToken token = Next();
    if (token.kind != eTokenSymbol || token.text != symbol)
    {
        return Fail(token.line, "'%s' expected, found '%s'", symbol,
                    token.kind == eTokenEnd ? "end of file" : token.text.c_str());
    }
    return true;
}

bool CEffectParser::ExpectName(TToken* token, const char* what)
{
    *token = Next();
    if (token->kind != eTokenName)
    {
        return Fail(token->line, "%s expected, found '%s'", what,
                    token->kind == eTokenEnd ? "end of file" : token->text.c_str());
    }
    // The limit applies to each name read through here, including references and state names. The
    // message prints just the first 32 characters.
    if (token->text.size() > MAX_EFFECT_NAME_LENGTH)
    {
        return Fail(token->line, "name '%.32s...' is longer than %u characters",
                    token->text.c_str(), MAX_EFFECT_NAME_LENGTH);
    }
    return true;
}

// Parameters and programs share one name space, since both become GLSL names.
bool CEffectParser::CheckNewName(const TToken& token)
{
    // Samplers are covered as well, since they live in the parameters list. Technique names are
    // not compared here; ParseTechnique checks them among themselves.
    for (const TEffectParameter& parameter : mEffect->parameters)
    {
        if (parameter.name == token.text)
        {
            return Fail(token.line, "'%s' is already declared", token.text.c_str());
        }
    }
    for (const TEffectProgram& program : mEffect->programs)
    {
        if (program.name == token.text)
        {
            return Fail(token.line, "'%s' is already declared", token.text.c_str());
        }
    }
    return true;
}

bool ParseFloat(const std::string& text, float* value)
{
    char* end = nullptr;
    *value = strtof(text.c_str(), &end);
    // Accepts the text only if strtof used all of it: "1.5" passes, while "1.5f" stops at the 'f'
    // and "." converts nothing.
    return end != text.c_str() && *end == '\0';
}

// Reads either one bare number or a braced list, and demands exactly as many numbers as the
// parameter holds. A parameter declared without '=' never comes here and keeps an empty initial
// list.
bool CEffectParser::ParseInitialValue(TEffectParameter* parameter)
{
    // An arraySize of 0 means no array and counts as one element: float4 gives 4 * 1 = 4 numbers,
    // float4 x[2] gives 4 * 2 = 8.
    u32 count =
        EffectTypeFloats(parameter->type) * (parameter->arraySize ? parameter->arraySize : 1);
    if (count == 0)
    {
        return Fail(mLine, "texture parameter '%s' cannot have a value", parameter->name.c_str());
    }
    bool braced = Peek().kind == eTokenSymbol && Peek().text == "{";
    if (braced)
    {
        Next();
    }
    while (true)
    {
        TToken token = Next();
        float value = 0.0f;
        if (token.kind != eTokenNumber || !ParseFloat(token.text, &value))
        {
            return Fail(token.line, "number expected, found '%s'", token.text.c_str());
        }
        // Tested before the push, so the list never grows beyond count and the error carries the
        // line of the first surplus number.
        if (parameter->initial.size() == count)
        {
            return Fail(token.line, "too many values for '%s' (%u wanted)", parameter->name.c_str(),
                        count);
        }
        parameter->initial.push_back(value);
        // Without braces the loop ends after one number, so a bare value only suits a single
        // float. With braces a comma must be followed by another number, which makes "{1, 2,}" an
        // error.
        if (!braced || Peek().text != ",")
        {
            break;
        }
        Next();
    }
    if (braced && !Expect("}"))
    {
        return false;
    }
    if (parameter->initial.size() != count)
    {
        return Fail(mLine, "'%s' needs %u values, has %u", parameter->name.c_str(), count,
                    static_cast<u32>(parameter->initial.size()));
    }
    return true;
}

// Reads what follows the type word: name, optional [size], optional value, ';'. The type token is
// passed in because Parse has already consumed it, and its line becomes the parameter's line.
bool CEffectParser::ParseParameter(const TToken& typeToken, EEffectParamType type)
{
    TToken name;
    if (!ExpectName(&name, "parameter name") || !CheckNewName(name))
    {
        return false;
    }
    TEffectParameter parameter{name.text, type, 0, typeToken.line, {}, NO_EFFECT_SAMPLER, -1, {}};
    if (Peek().text == "[")
    {
        Next();
        TToken size = Next();
        char* end = nullptr;
        unsigned long count = strtoul(size.text.c_str(), &end, 10);
        // The whole token must be a decimal count, so "4.0" fails at the dot. Zero is refused
        // because an arraySize of 0 already stands for "not an array"; x[1] is allowed and stays
        // an array of one.
        if (size.kind != eTokenNumber || *end != '\0' || count == 0 ||
            count > MAX_EFFECT_ARRAY_ELEMENTS)
        {
            return Fail(size.line, "array size of '%s' must be 1 to %u", name.text.c_str(),
                        MAX_EFFECT_ARRAY_ELEMENTS);
        }
        if (EffectTypeFloats(type) == 0)
        {
            return Fail(size.line, "texture parameter '%s' cannot be an array", name.text.c_str());
        }
        parameter.arraySize = static_cast<u32>(count);
        if (!Expect("]"))
        {
            return false;
        }
    }
    if (Peek().text == "=")
    {
        Next();
        if (!ParseInitialValue(&parameter))
        {
            return false;
        }
    }
    // The parameter is stored before the ';' is checked. If that check fails the whole parse
    // fails, so the extra entry belongs to a result the caller is told is bad.
    mEffect->parameters.push_back(std::move(parameter));
    return Expect(";");
}

// Runs after the last declaration, because a sampler further down decides whether an earlier
// texture needs a unit of its own. With textures a and b followed by a sampler on a, b gets unit
// 0, the sampler gets unit 1, and a keeps NO_EFFECT_SAMPLER.
bool CEffectParser::NumberSamplers()
{
    std::vector<bool> sampled(mEffect->parameters.size(), false);
    for (const TEffectParameter& parameter : mEffect->parameters)
    {
        if (IsEffectSampler(parameter.type))
        {
            // The index is valid here: ParseSampler stores no sampler whose texture is still
            // negative.
            sampled[static_cast<size_t>(parameter.texture)] = true;
        }
    }
    u32 units = 0;
    for (size_t i = 0; i < mEffect->parameters.size(); ++i)
    {
        TEffectParameter& parameter = mEffect->parameters[i];
        // A texture named by a sampler is reached through that sampler, so it takes no unit. Two
        // samplers on the same texture take one unit each.
        const bool unit =
            IsEffectSampler(parameter.type) || (IsEffectTexture(parameter.type) && !sampled[i]);
        if (!unit)
        {
            continue;
        }
        if (units == MAX_EFFECT_SAMPLERS)
        {
            return Fail(parameter.line, "'%s' is one sampler more than the %u a file may have",
                        parameter.name.c_str(), MAX_EFFECT_SAMPLERS);
        }
        parameter.sampler = units++;
    }
    return true;
}

// Reads "name = sampler_state { ... };" after the type word. With anyKind, as for the plain word
// "sampler", the type passed in is only a placeholder and the texture decides it.
bool CEffectParser::ParseSampler(const TToken& typeToken, bool anyKind, EEffectParamType type)
{
    TToken name;
    if (!ExpectName(&name, "sampler name") || !CheckNewName(name))
    {
        return false;
    }
    TEffectParameter sampler{name.text, type, 0, typeToken.line, {}, NO_EFFECT_SAMPLER, -1, {}};
    TToken keyword;
    if (!Expect("=") || !ExpectName(&keyword, "sampler_state"))
    {
        return false;
    }
    if (!SameWord(keyword.text, "sampler_state"))
    {
        return Fail(keyword.line, "sampler_state expected, found '%s'", keyword.text.c_str());
    }
    if (!ParseSamplerBody(&sampler))
    {
        return false;
    }
    // The texture starts at -1 and only a Texture assignment changes it, so this catches a block
    // without one. The indexing below relies on that.
    if (sampler.texture < 0)
    {
        return Fail(name.line, "sampler '%s' names no texture", name.text.c_str());
    }
    // The kind follows from the texture: a cube texture wants samplerCUBE, any other wants
    // sampler2D. A samplerCUBE on a texture2D is therefore an error.
    const EEffectParamType textureType = mEffect->parameters[sampler.texture].type;
    const EEffectParamType wanted =
        textureType == eEffectTextureCube ? eEffectSamplerCube : eEffectSampler2D;
    if (anyKind)
    {
        sampler.type = wanted;
    }
    else if (sampler.type != wanted)
    {
        return Fail(name.line, "sampler '%s' is not of the kind of its texture '%s'",
                    name.text.c_str(), mEffect->parameters[sampler.texture].name.c_str());
    }
    mEffect->parameters.push_back(std::move(sampler));
    return Expect(";");
}

bool CEffectParser::ParseSamplerBody(TEffectParameter* sampler)
{
    if (!Expect("{"))
    {
        return false;
    }
    // Peek leaves the first token of an assignment in place for ParseSamplerAssignment. The
    // end-of-file test gives a clearer message than a missing state name would.
    while (!(Peek().kind == eTokenSymbol && Peek().text == "}"))
    {
        if (Peek().kind == eTokenEnd)
        {
            return Fail(Peek().line, "sampler '%s' has no closing '}'", sampler->name.c_str());
        }
        if (!ParseSamplerAssignment(sampler))
        {
            return false;
        }
    }
    Next();
    return true;
}

// "Texture = <name>;" or "Texture = (name);", naming a texture parameter declared above.
bool CEffectParser::ParseSamplerTexture(TEffectParameter* sampler)
{
    TToken open = Next();
    const bool angle = open.kind == eTokenSymbol && open.text == "<";
    if (!angle && !(open.kind == eTokenSymbol && open.text == "("))
    {
        return Fail(open.line, "'<' expected, found '%s'", open.text.c_str());
    }
    TToken name;
    if (!ExpectName(&name, "texture name"))
    {
        return false;
    }
    const s32 texture = mEffect->FindParameter(name.text.c_str());
    // The sign is tested first, since -1 must not be used as an index. Only what is already in the
    // list can be found, hence "declared above".
    if (texture < 0 || !IsEffectTexture(mEffect->parameters[texture].type))
    {
        return Fail(name.line, "'%s' is not a texture declared above", name.text.c_str());
    }
    // If a block assigns Texture twice, the later one replaces the earlier.
    sampler->texture = texture;
    // The closing mark has to match the opening one, so "<name)" is refused.
    return Expect(angle ? ">" : ")") && Expect(";");
}

bool CEffectParser::ParseSamplerAssignment(TEffectParameter* sampler)
{
    TToken name;
    if (!ExpectName(&name, "sampler state name") || !Expect("="))
    {
        return false;
    }
    // Handled before the table, because the value is a bracketed name that ParseStateValue could
    // not read.
    if (SameWord(name.text, "Texture"))
    {
        return ParseSamplerTexture(sampler);
    }
    bool known = false;
    if (!ParseKnownState(name, SAMPLER_STATE_NAMES, std::size(SAMPLER_STATE_NAMES), "sampler",
                         sampler->name, &sampler->samplerStates, &known))
    {
        return false;
    }
    if (known)
    {
        return true;
    }
    return Fail(name.line, "unknown sampler state '%s'", name.text.c_str());
}

// Works on characters instead of tokens, since the body is GLSL and must be kept exactly as
// written, comments and line breaks included.
bool CEffectParser::ParseProgramBody(TEffectProgram* program, u32 nameLine)
{
    // Expect consumes the brace and does not look ahead, so mPos stands directly behind it. A Peek
    // in between would move mPos past the start of the body.
    if (!Expect("{"))
    {
        return false;
    }
    // The body starts right after the brace; count its lines from there.
    program->line = mLine;
    size_t start = mPos;
    u32 depth = 1;
    while (mPos < mLength)
    {
        char c = mText[mPos];
        if (c == '/' && mPos + 1 < mLength && (mText[mPos + 1] == '/' || mText[mPos + 1] == '*'))
        {
            // Keeps braces inside comments out of the count: "// }" does not close the program.
            // The comment still ends up in the source, which is copied as one stretch from start.
            SkipBlanksAndComments();
            continue;
        }
        mLine += c == '\n' ? 1 : 0;
        depth += c == '{' ? 1 : 0;
        depth -= c == '}' ? 1 : 0;
        // For "{ a { b } }" the depth goes 1, 2, 1, 0 and the source is " a { b } ", without the
        // outer braces. Returning at 0 also keeps the unsigned depth from wrapping.
        if (depth == 0)
        {
            program->source.assign(mText + start, mPos - start);
            ++mPos;
            return true;
        }
        ++mPos;
    }
    // Reported at the program's name, because mLine has by now reached the end of the text.
    return Fail(nameLine, "program '%s' has no closing '}'", program->name.c_str());
}

bool CEffectParser::ParseProgram(bool vertex)
{
    TToken name;
    if (!ExpectName(&name, "program name") || !CheckNewName(name))
    {
        return false;
    }
    TEffectProgram program{name.text, vertex, 0, ""};
    if (!ParseProgramBody(&program, name.line))
    {
        return false;
    }
    mEffect->programs.push_back(std::move(program));
    return true;
}

// Leaves *value untouched when the word is not in the table.
bool LookUpValue(const TValueName* table, size_t count, const std::string& text, u32* value)
{
    for (size_t i = 0; i < count; ++i)
    {
        if (SameWord(text, table[i].name))
        {
            *value = table[i].value;
            return true;
        }
    }
    return false;
}

bool ParseUnsigned(const std::string& text, u32* value)
{
    char* end = nullptr;
    // Base 0 lets the prefix choose: "0x80" is 128, "128" is decimal, and a leading 0 means octal,
    // so "010" is 8. A minus sign is refused by hand because strtoul would wrap it to a large
    // positive number.
    unsigned long number = strtoul(text.c_str(), &end, 0);
    if (end == text.c_str() || *end != '\0' || text[0] == '-' || number > 0xFFFFFFFFul)
    {
        return false;
    }
    *value = static_cast<u32>(number);
    return true;
}

// Turns the token after '=' into the u32 that is stored for the state, whatever its kind. It does
// not consume the ';', which ParseKnownState expects afterwards.
bool CEffectParser::ParseStateValue(const TToken& nameToken, const TStateName& state, u32* value)
{
    TToken token = Next();
    if (state.kind == eValueFloat)
    {
        float number = 0.0f;
        if (token.kind != eTokenNumber || !ParseFloat(token.text, &number))
        {
            return Fail(token.line, "'%s' is not a value of %s", token.text.c_str(),
                        nameToken.text.c_str());
        }
        // Copies the bits and does not convert: MipMapLodBias = 1.0 is stored as 0x3F800000, not
        // as 1.
        memcpy(value, &number, sizeof(*value));
        return true;
    }
    // A number is taken as it stands for each of the remaining kinds, so CullMode = 3 equals
    // CullMode = CCW. One that ParseUnsigned refuses falls through to the error below.
    if (token.kind == eTokenNumber && ParseUnsigned(token.text, value))
    {
        return true;
    }
    bool found = false;
    if (token.kind == eTokenName)
    {
        switch (state.kind)
        {
        case eValueBool:
            found = LookUpValue(BOOL_VALUES, std::size(BOOL_VALUES), token.text, value);
            break;
        case eValueBlend:
            found = LookUpValue(BLEND_VALUES, std::size(BLEND_VALUES), token.text, value);
            break;
        case eValueCompare:
            found = LookUpValue(COMPARE_VALUES, std::size(COMPARE_VALUES), token.text, value);
            break;
        case eValueCull:
            found = LookUpValue(CULL_VALUES, std::size(CULL_VALUES), token.text, value);
            break;
        case eValueAddress:
            found = LookUpValue(ADDRESS_VALUES, std::size(ADDRESS_VALUES), token.text, value);
            break;
        case eValueFilter:
            found = LookUpValue(FILTER_VALUES, std::size(FILTER_VALUES), token.text, value);
            break;
        // No words exist for these kinds, so found stays false. Float values have already returned
        // above.
        case eValueInteger:
        case eValueFloat:
            break;
        }
    }
    if (!found)
    {
        return Fail(token.line, "'%s' is not a value of %s", token.text.c_str(),
                    nameToken.text.c_str());
    }
    return true;
}

s32 FindProgram(const TEffectFile& effect, const std::string& name)
{
    for (size_t i = 0; i < effect.programs.size(); ++i)
    {
        if (effect.programs[i].name == name)
        {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

// A false result means an error has been recorded. An unknown name is no error here: it returns
// true with *known false, and the caller words its own message.
bool CEffectParser::ParseKnownState(const TToken& name, const TStateName* table, size_t count,
                                    const char* owner, const std::string& ownerName,
                                    std::vector<TEffectState>* states, bool* known)
{
    *known = false;
    for (size_t i = 0; i < count; ++i)
    {
        if (!SameWord(name.text, table[i].name))
        {
            continue;
        }
        *known = true;
        u32 value = 0;
        if (!ParseStateValue(name, table[i], &value))
        {
            return false;
        }
        if (states->size() == MAX_EFFECT_PASS_STATES)
        {
            return Fail(name.line, "more than %u states in %s '%s'", MAX_EFFECT_PASS_STATES, owner,
                        ownerName.c_str());
        }
        // States keep their file order, and one that is set twice is stored twice, the later entry
        // behind the earlier.
        states->push_back({table[i].state, value});
        return Expect(";");
    }
    return true;
}

bool CEffectParser::ParseAssignment(TEffectPass* pass)
{
    TToken name;
    if (!ExpectName(&name, "state name") || !Expect("="))
    {
        return false;
    }
    bool vertexShader = SameWord(name.text, "VertexShader");
    if (vertexShader || SameWord(name.text, "PixelShader"))
    {
        TToken programName;
        if (!ExpectName(&programName, "program name"))
        {
            return false;
        }
        s32 program = FindProgram(*mEffect, programName.text);
        // The program must exist and be of the right sort: naming a GLSL_PIXEL program after
        // VertexShader is an error. The sign test comes first to protect the index.
        if (program < 0 || mEffect->programs[program].vertex != vertexShader)
        {
            return Fail(programName.line, "'%s' is not a %s program declared above",
                        programName.text.c_str(), vertexShader ? "vertex" : "pixel");
        }
        (vertexShader ? pass->vertexProgram : pass->pixelProgram) = program;
        return Expect(";");
    }
    bool known = false;
    if (!ParseKnownState(name, STATE_NAMES, std::size(STATE_NAMES), "pass", pass->name,
                         &pass->states, &known))
    {
        return false;
    }
    if (known)
    {
        return true;
    }
    return Fail(name.line, "unknown state '%s'", name.text.c_str());
}

// Reads "pass name { ... }". The name is required but is not compared with those of the other
// passes.
bool CEffectParser::ParsePass(TEffectTechnique* technique)
{
    TToken keyword = Next();
    if (keyword.kind != eTokenName || !SameWord(keyword.text, "pass"))
    {
        return Fail(keyword.line, "'pass' expected, found '%s'", keyword.text.c_str());
    }
    TToken name;
    if (!ExpectName(&name, "pass name") || !Expect("{"))
    {
        return false;
    }
    // Both program indices start at -1, meaning none; a pass may leave them so and set only
    // states.
    TEffectPass pass{name.text, -1, -1, {}};
    while (!(Peek().kind == eTokenSymbol && Peek().text == "}"))
    {
        if (Peek().kind == eTokenEnd)
        {
            return Fail(Peek().line, "pass '%s' has no closing '}'", name.text.c_str());
        }
        if (!ParseAssignment(&pass))
        {
            return false;
        }
    }
    Next();
    // The two tests differ exactly when one program is set and the other is not, for example
    // vertex 0 and pixel -1.
    if ((pass.vertexProgram < 0) != (pass.pixelProgram < 0))
    {
        return Fail(name.line, "pass '%s' needs both a vertex and a pixel program, or neither",
                    name.text.c_str());
    }
    technique->passes.push_back(std::move(pass));
    return true;
}

bool CEffectParser::ParseTechnique()
{
    TToken name;
    if (!ExpectName(&name, "technique name"))
    {
        return false;
    }
    // Keeps FindTechnique unambiguous. A technique may still bear the name of a parameter or
    // program.
    if (mEffect->FindTechnique(name.text.c_str()) >= 0)
    {
        return Fail(name.line, "technique '%s' is already declared", name.text.c_str());
    }
    if (!Expect("{"))
    {
        return false;
    }
    TEffectTechnique technique{name.text, {}};
    // Needs no end-of-file test of its own: ParsePass fails on an end token, since it wants the
    // word "pass", and that ends the loop.
    while (!(Peek().kind == eTokenSymbol && Peek().text == "}"))
    {
        if (!ParsePass(&technique))
        {
            return false;
        }
    }
    Next();
    if (technique.passes.empty())
    {
        return Fail(name.line, "technique '%s' has no pass", name.text.c_str());
    }
    mEffect->techniques.push_back(std::move(technique));
    return true;
}

// Reads declarations until the end of the text or the first error, then does the checks that need
// the whole file. *error is written only on failure.
bool CEffectParser::Parse(std::string* error)
{
    bool ok = true;
    while (ok)
    {
        TToken token = Next();
        if (token.kind == eTokenEnd)
        {
            break;
        }
        // A stray symbol between declarations ends up here. Programs and techniques take no ';'
        // after their closing brace, so one placed there is an error.
        if (token.kind != eTokenName)
        {
            ok = Fail(token.line, "declaration expected, found '%s'", token.text.c_str());
            break;
        }
        if (SameWord(token.text, "technique"))
        {
            ok = ParseTechnique();
            continue;
        }
        if (SameWord(token.text, "GLSL_VERTEX") || SameWord(token.text, "GLSL_PIXEL"))
        {
            ok = ParseProgram(SameWord(token.text, "GLSL_VERTEX"));
            continue;
        }
        if (SameWord(token.text, ANY_SAMPLER_TYPE))
        {
            ok = ParseSampler(token, true, eEffectSampler2D);
            continue;
        }
        // Separates a word that is no type from a type whose declaration failed; the second has
        // already reported its own error.
        bool isType = false;
        for (const TTypeName& type : TYPE_NAMES)
        {
            if (SameWord(token.text, type.name))
            {
                isType = true;
                ok = IsEffectSampler(type.type) ? ParseSampler(token, false, type.type)
                                                : ParseParameter(token, type.type);
                break;
            }
        }
        if (!isType)
        {
            ok = Fail(token.line, "unknown type or keyword '%s'", token.text.c_str());
        }
    }
    if (ok && mEffect->techniques.empty())
    {
        ok = Fail(mLine, "no technique in the file");
    }
    // The order matters: NumberSamplers follows the texture indices of the samplers and must only
    // see a list that was read without error.
    ok = ok && NumberSamplers();
    if (!ok)
    {
        *error = mError;
    }
    return ok;
}
} // namespace

// Floats in one element of the type. A result of 0 marks textures and samplers, and ParseParameter
// and ParseInitialValue use it to refuse arrays and values for them.
u32 EffectTypeFloats(EEffectParamType type)
{
    switch (type)
    {
    case eEffectFloat:
        return 1;
    case eEffectFloat2:
        return 2;
    case eEffectFloat3:
        return 3;
    case eEffectFloat4:
        return 4;
    case eEffectFloat4x4:
        return 16;
    case eEffectTexture:
    case eEffectTextureCube:
    case eEffectSampler2D:
    case eEffectSamplerCube:
        return 0;
    }
    // Reached only by a value that is none of the cases above; it is treated like a type without
    // floats.
    return 0;
}

bool IsEffectTexture(EEffectParamType type)
{
    return type == eEffectTexture || type == eEffectTextureCube;
}

bool IsEffectSampler(EEffectParamType type)
{
    return type == eEffectSampler2D || type == eEffectSamplerCube;
}

// Exact, case-sensitive search that returns an index or -1. The name must not be null, since
// comparing it with a std::string reads it as a C string. CheckNewName keeps names unique, so the
// first match is the only one.
s32 TEffectFile::FindParameter(const char* name) const
{
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        if (parameters[i].name == name)
        {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

s32 TEffectFile::FindTechnique(const char* name) const
{
    for (size_t i = 0; i < techniques.size(); ++i)
    {
        if (techniques[i].name == name)
        {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

// The text is bounded by length and needs no terminating zero, but fileName does. Both are used
// only during the call, as the effect receives copies. On false, *effect may hold the declarations
// read before the error and *error holds the message.
bool ParseEffectFile(const char* text, size_t length, const char* fileName, TEffectFile* effect,
                     std::string* error)
{
    *effect = TEffectFile{};
    // Clear both results first: the parser only appends to the effect, and it leaves error alone
    // on success.
    error->clear();
    CEffectParser parser(text, length, fileName, effect);
    return parser.Parse(error);
}
