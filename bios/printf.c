/* Console text of the A table: printf, puts, and the input side, which has no device here.
   Every character goes out through console_putchar, where the runtime sees it. */
#include <stdarg.h>

#include "kernel.h"

enum {
    /* Flag bits, in the order of FLAG_CHARACTERS. */
    LEFT = 1,
    ZERO_PAD = 2,
    PLUS = 4,
    SPACE = 8,
    ALTERNATE = 0x10,
    SHORT = 0x20,
    NO_PRECISION = -1,
    /* A 32-bit number has at most 11 octal digits. */
    MAX_DIGITS = 11,
    /* Pointers print as a full word of hexadecimal digits. */
    POINTER_DIGITS = 8,
    END_OF_INPUT = -1,
};

static const char FLAG_CHARACTERS[] = "-0+ #";

char* index(const char* text, int character);
size_t strlen(const char* text);

typedef struct {
    int count; /* characters printed so far: %n stores it and printf returns it */
} Output;

typedef struct {
    unsigned flags;
    int width;
    int precision;
} Field;

static void put(Output* out, int character) {
    console_putchar(character);
    ++out->count;
}

static void put_repeated(Output* out, int character, int count) {
    while (count-- > 0)
        put(out, character);
}

/* Lays out [prefix][zeros][body] in the field's width: spaces before or after, or zeros
   between the prefix (sign, "0x") and the digits. */
static void put_field(Output* out, const Field* field, const char* prefix, int zeros,
                      const char* body, int length) {
    int padding = field->width - (int)strlen(prefix) - zeros - length;
    unsigned placement = field->flags & (LEFT | ZERO_PAD);
    if (!placement) put_repeated(out, ' ', padding);
    while (*prefix)
        put(out, *prefix++);
    if (placement == ZERO_PAD) put_repeated(out, '0', padding);
    put_repeated(out, '0', zeros);
    while (length-- > 0)
        put(out, *body++);
    if (placement & LEFT) put_repeated(out, ' ', padding);
}

static void put_integer(Output* out, Field* field, int conversion, uint32_t value) {
    int base = 10;
    char prefix[3] = {0};
    char* sign = prefix;
    if (conversion == 'd' || conversion == 'i' || conversion == 'D') {
        if (field->flags & SHORT) value = (uint32_t)(int16_t)value;
        if ((int32_t)value < 0) {
            *sign++ = '-';
            value = -value;
        } else if (field->flags & (PLUS | SPACE)) {
            *sign++ = field->flags & PLUS ? '+' : ' ';
        }
    } else {
        if (field->flags & SHORT) value = (uint16_t)value;
        if (conversion == 'o' || conversion == 'O') base = 8;
        if (conversion == 'x' || conversion == 'X' || conversion == 'p') base = 16;
    }

    const char* symbols = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    if (base == 16 && value && (field->flags & ALTERNATE)) {
        prefix[0] = '0';
        prefix[1] = conversion == 'X' ? 'X' : 'x';
    }
    char digits[MAX_DIGITS];
    char* end = digits + MAX_DIGITS;
    char* first = end;
    for (; value; value /= base)
        *--first = symbols[value % base];
    int length = end - first;

    int precision = field->precision;
    if (precision == NO_PRECISION)
        precision = conversion == 'p' ? POINTER_DIGITS : 1;
    else
        field->flags &= ~ZERO_PAD;
    int zeros = precision > length ? precision - length : 0;
    /* '#' on octal makes the first digit a 0. */
    if (base == 8 && (field->flags & ALTERNATE) && !zeros) zeros = 1;
    put_field(out, field, prefix, zeros, first, length);
}

static void put_text(Output* out, Field* field, const char* text) {
    if (!text) text = "<NULL>";
    int length = 0;
    while (text[length] && (field->precision == NO_PRECISION || length < field->precision))
        ++length;
    field->flags &= ~ZERO_PAD;
    put_field(out, field, "", 0, text, length);
}

/* A width or precision: digits, or '*' to take it from the arguments. */
static int read_count(const char** at, va_list* args) {
    if (**at == '*') {
        ++*at;
        return va_arg(*args, int);
    }
    int count = 0;
    for (; **at >= '0' && **at <= '9'; ++*at)
        count = count * 10 + (**at - '0');
    return count;
}

/* Prints one conversion whose text starts after the '%'; returns where the format goes on. */
static const char* put_conversion(Output* out, const char* at, va_list* args) {
    Field field = {0, 0, NO_PRECISION};
    /* Flags may come after the width too ("%2-d"), as the original accepts. */
    for (;;) {
        const char* flag = *at ? index(FLAG_CHARACTERS, *at) : NULL;
        if (flag) {
            field.flags |= 1u << (flag - FLAG_CHARACTERS);
            ++at;
        } else if ((*at > '0' && *at <= '9') || *at == '*') {
            field.width = read_count(&at, args);
        } else {
            break;
        }
    }
    if (field.width < 0) {
        field.flags |= LEFT;
        field.width = -field.width;
    }
    if (*at == '.') {
        ++at;
        field.precision = read_count(&at, args);
        if (field.precision < 0) field.precision = NO_PRECISION;
    }
    /* Every integer is a word here; 'h' alone narrows it. */
    for (; *at == 'h' || *at == 'l' || *at == 'L'; ++at)
        if (*at == 'h') field.flags |= SHORT;

    int conversion = *at;
    if (!conversion) return at;
    switch (conversion) {
    case 'c': {
        char character = (char)va_arg(*args, int);
        field.flags &= ~ZERO_PAD;
        put_field(out, &field, "", 0, &character, 1);
        break;
    }
    case 's': put_text(out, &field, va_arg(*args, const char*)); break;
    case 'n': {
        int* count = va_arg(*args, int*);
        if (field.flags & SHORT)
            *(int16_t*)count = (int16_t)out->count;
        else
            *count = out->count;
        break;
    }
    case 'd':
    case 'i':
    case 'D':
    case 'u':
    case 'U':
    case 'o':
    case 'O':
    case 'x':
    case 'X':
    case 'p': put_integer(out, &field, conversion, va_arg(*args, uint32_t)); break;
    default: put(out, conversion); break;
    }
    return at + 1;
}

int printf(const char* format, ...) {
    Output out = {0};
    va_list args;
    va_start(args, format);
    while (format && *format) {
        if (*format == '%')
            format = put_conversion(&out, format + 1, &args);
        else
            put(&out, *format++);
    }
    va_end(args);
    return out.count;
}

int puts(const char* text) {
    return printf("%s\n", text);
}

/* No console input device exists on this machine: input ends at once. */
int getchar(void) {
    return END_OF_INPUT;
}

char* gets(char* buffer) {
    if (!buffer) return NULL;
    char* at = buffer;
    for (int character; (character = getchar()) != END_OF_INPUT && character != '\n';)
        *at++ = (char)character;
    *at = '\0';
    return buffer;
}
