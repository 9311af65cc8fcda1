#!/usr/bin/env python3
"""Writes the expected formula texts of sample worksheets from two independent readers.

Each worksheet is converted by two general spreadsheet programs run as black boxes
(LibreOffice headless to flat ODS, Gnumeric's ssconvert to ODS). Their formulas, in
OpenFormula notation, are parsed and written again in this program's notation: @NAME,
`..` ranges, `,` between arguments, #AND#/#OR#/#NOT#, and the parentheses the
precedences need. Where the two readers disagree, each reading is evaluated on the
sheet's own cells and kept when it gives the value the sheet stores for the formula;
every disagreement is reported on stderr.

Usage: formula_reference.py OUT_DIR SHEET...
Writes OUT_DIR/SHEET.txt (KSBASE.WK1.txt) for each sheet with formulas: one line per
formula cell in the order of the file, "ADDRESS<TAB>TEXT". Needs soffice and ssconvert.
A development aid: the tests only compare with the files it wrote.
"""

import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile
from decimal import Decimal

NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
}
T = "{%s}" % NS["table"]
O = "{%s}" % NS["office"]


def column_letters(c):
    return (chr(ord("A") + c // 26 - 1) if c >= 26 else "") + chr(ord("A") + c % 26)


def address(c, r):
    return "%s%d" % (column_letters(c), r + 1)


def sheet_cells(path):
    """The cells of the worksheet's own records: values by address, formula cells in order."""
    data = open(path, "rb").read()
    values, formulas, pos = {}, [], 0
    while pos + 4 <= len(data):
        rtype, length = struct.unpack_from("<HH", data, pos)
        body = data[pos + 4 : pos + 4 + length]
        pos += 4 + length
        if rtype in (13, 14, 16) and len(body) >= 5:
            col, row = struct.unpack_from("<hh", body, 1)
            if rtype == 13 and len(body) >= 7:
                values[(col, row)] = struct.unpack_from("<h", body, 5)[0]
            elif len(body) >= 13:
                values[(col, row)] = struct.unpack_from("<d", body, 5)[0]
            if rtype == 16:
                formulas.append((col, row))
    return values, formulas


def ods_formulas(root):
    """Formula text by (column, row) from an OpenDocument content tree (first table)."""
    table = root.find(".//office:spreadsheet/table:table", NS)
    out, row = {}, 0
    for tr in table.iter(T + "table-row"):
        rows = int(tr.get(T + "number-rows-repeated", "1"))
        col = 0
        for cell in tr:
            if cell.tag not in (T + "table-cell", T + "covered-table-cell"):
                continue
            cols = int(cell.get(T + "number-columns-repeated", "1"))
            formula = cell.get(T + "formula")
            if formula is not None:
                out[(col, row)] = formula
            col += cols
        row += rows
    return out


def convert(sheet, tmp):
    base = os.path.splitext(os.path.basename(sheet))[0]
    readings = {}
    lo = os.path.join(tmp, base + ".fods")
    subprocess.run(["soffice", "--headless", "--convert-to", "fods", "--outdir", tmp, sheet],
                   check=True, capture_output=True, timeout=300)
    readings["libreoffice"] = ods_formulas(ET.parse(lo).getroot())
    gn = os.path.join(tmp, base + "-gnumeric.ods")
    subprocess.run(["ssconvert", "-T", "Gnumeric_OpenCalc:openoffice", sheet, gn],
                   check=True, capture_output=True, timeout=300)
    with zipfile.ZipFile(gn) as z:
        readings["gnumeric"] = ods_formulas(ET.fromstring(z.read("content.xml")))
    return readings


# OpenFormula names and the names this program writes.
FUNCTIONS = {
    "AVERAGE": "@AVG", "ISERROR": "@ISERR", "ISTEXT": "@ISSTRING", "LEN": "@LENGTH",
    "FIXED": "@STRING", "VARP": "@VAR", "STDEVP": "@STD", "DAVERAGE": "@DAVG",
    "DVARP": "@DVAR", "DSTDEVP": "@DSTD", "COLUMNS": "@COLS", "REPT": "@REPEAT",
    "T": "@S", "TODAY": "@NOW",
}
OPERATOR_FUNCTIONS = {"AND": "#AND#", "OR": "#OR#"}
TOKEN = re.compile(r"""\s*(?:
    (?P<ref>\[[^\]]*\])
  | (?P<str>"(?:[^"]|"")*")
  | (?P<num>(?:\d+\.?\d*|\.\d+)(?:[Ee][+-]?\d+)?)
  | (?P<fn>[A-Za-z_][A-Za-z0-9_.]*)\s*\(
  | (?P<op><>|<=|>=|[-+*/^=<>&();])
)""", re.X)


def tokens(text):
    pos, out = 0, []
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            if text[pos:].strip() == "":
                break
            raise ValueError("cannot read %r at %d" % (text, pos))
        kind = m.lastgroup
        out.append((kind, m.group(kind)))
        pos = m.end()
    return out


class Parser:
    """OpenFormula precedence: comparisons, &, + -, * /, ^, prefix - +."""

    LEVELS = [("=", "<>", "<", ">", "<=", ">="), ("&",), ("+", "-"), ("*", "/"), ("^",)]

    def __init__(self, text):
        self.toks = tokens(text)
        self.i = 0

    def peek(self):
        return self.toks[self.i] if self.i < len(self.toks) else (None, None)

    def take(self):
        t = self.peek()
        self.i += 1
        return t

    def parse(self):
        node = self.level(0)
        if self.i != len(self.toks):
            raise ValueError("trailing tokens")
        return node

    def level(self, n):
        if n == len(self.LEVELS):
            return self.unary()
        node = self.level(n + 1)
        while self.peek()[0] == "op" and self.peek()[1] in self.LEVELS[n]:
            op = self.take()[1]
            node = ("bin", op, node, self.level(n + 1))
        return node

    def unary(self):
        if self.peek() in (("op", "-"), ("op", "+")):
            return ("un", self.take()[1], self.unary())
        return self.primary()

    def primary(self):
        kind, text = self.take()
        if kind == "num":
            return ("num", float(text))
        if kind == "str":
            return ("str", text[1:-1].replace('""', '"'))
        if kind == "ref":
            parts = [p.lstrip(".").split(".")[-1] for p in text[1:-1].split(":")]
            return ("ref", "..".join(parts))
        if kind == "fn":
            name, args = text.upper(), []
            if self.peek() != ("op", ")"):
                args.append(self.level(0))
                while self.peek() == ("op", ";"):
                    self.take()
                    args.append(self.level(0))
            if self.take() != ("op", ")"):
                raise ValueError("unclosed call")
            if name in OPERATOR_FUNCTIONS:
                node = args[0]
                for a in args[1:]:
                    node = ("bin", OPERATOR_FUNCTIONS[name], node, a)
                return node
            if name == "NOT":
                return ("un", "#NOT#", args[0])
            return ("fn", FUNCTIONS.get(name, "@" + name), args)
        if (kind, text) == ("op", "("):
            node = self.level(0)
            if self.take() != ("op", ")"):
                raise ValueError("unclosed parenthesis")
            return ("paren", node)
        raise ValueError("unexpected %r" % text)


BINARY = {"^": 7, "*": 5, "/": 5, "+": 4, "-": 4, "=": 3, "<>": 3, "<=": 3, ">=": 3,
          "<": 3, ">": 3, "#AND#": 1, "#OR#": 1, "&": 1}
UNARY = {"-": 6, "+": 6, "#NOT#": 2}


def number_text(x):
    if x == 0:
        return "0"
    d = Decimal(repr(x))
    if 1e-4 <= abs(x) < 1e16:
        text = format(d, "f")
        return text[:-2] if text.endswith(".0") else text
    sign, digits, exp = d.as_tuple()
    mant = "".join(map(str, digits)).rstrip("0") or "0"
    e = exp + len(digits) - 1
    mant = mant[0] + ("." + mant[1:] if len(mant) > 1 else "")
    return "%s%sE%s%02d" % ("-" if sign else "", mant, "+" if e >= 0 else "-", abs(e))


def precedence(node):
    if node[0] == "bin":
        return BINARY[node[1]]
    if node[0] == "un":
        return UNARY[node[1]]
    if node[0] == "num" and node[1] < 0:
        return 6
    return 9


def render(node):
    kind = node[0]
    if kind == "num":
        return number_text(node[1])
    if kind == "str":
        return '"%s"' % node[1]
    if kind == "ref":
        return node[1]
    if kind == "paren":
        return "(%s)" % render(node[1])
    if kind == "fn":
        return node[1] + ("(%s)" % ",".join(render(a) for a in node[2]) if node[2] else "")
    if kind == "un":
        inner = render(node[2])
        return node[1] + ("(%s)" % inner if precedence(node[2]) < UNARY[node[1]] else inner)
    p = BINARY[node[1]]
    left, right = render(node[2]), render(node[3])
    if precedence(node[2]) < p:
        left = "(%s)" % left
    if precedence(node[3]) <= p:
        right = "(%s)" % right
    return left + node[1] + right


def ref_value(text, values):
    m = re.fullmatch(r"\$?([A-Z]+)\$?(\d+)", text)
    letters = m.group(1)
    col = ord(letters[-1]) - ord("A")
    if len(letters) == 2:
        col += 26 * (ord(letters[0]) - ord("A") + 1)
    return values.get((col, int(m.group(2)) - 1), 0.0)


def evaluate(node, values):
    """The value of a parsed formula on the sheet's stored values; None where unknown."""
    kind = node[0]
    if kind == "num":
        return node[1]
    if kind == "ref" and ".." not in node[1]:
        return ref_value(node[1], values)
    if kind == "paren":
        return evaluate(node[1], values)
    if kind == "un":
        x = evaluate(node[2], values)
        if x is None:
            return None
        return -x if node[1] == "-" else x if node[1] == "+" else float(x == 0)
    if kind == "bin":
        a, b = evaluate(node[2], values), evaluate(node[3], values)
        if a is None or b is None:
            return None
        ops = {"+": lambda: a + b, "-": lambda: a - b, "*": lambda: a * b,
               "/": lambda: a / b if b else None, "^": lambda: a ** b,
               "=": lambda: float(a == b), "<>": lambda: float(a != b),
               "<": lambda: float(a < b), ">": lambda: float(a > b),
               "<=": lambda: float(a <= b), ">=": lambda: float(a >= b),
               "#AND#": lambda: float(bool(a) and bool(b)),
               "#OR#": lambda: float(bool(a) or bool(b))}
        return ops[node[1]]() if node[1] in ops else None
    if kind == "fn":
        if node[1] in ("@TRUE", "@FALSE") and not node[2]:
            return float(node[1] == "@TRUE")
        if node[1] == "@IF" and len(node[2]) == 3:
            c = evaluate(node[2][0], values)
            return None if c is None else evaluate(node[2][1 if c else 2], values)
    return None


def same(a, b):
    return a is not None and b is not None and math.isclose(a, b, rel_tol=1e-9, abs_tol=1e-12)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    status = 0
    for sheet in sys.argv[2:]:
        values, formulas = sheet_cells(sheet)
        if not formulas:
            continue
        name = os.path.basename(sheet)
        with tempfile.TemporaryDirectory() as tmp:
            readings = convert(sheet, tmp)
        cells = []
        for cell in formulas:
            texts, checks = {}, {}
            for reader, formulas_read in readings.items():
                odf = formulas_read.get(cell)
                if odf is None:
                    continue
                tree = Parser(re.sub(r"^(of:)?=", "", odf)).parse()
                texts[reader] = render(tree)
                checks[reader] = same(evaluate(tree, values), values.get(cell))
            cells.append((cell, texts, checks))
        # Where the readers disagree, the reader whose texts give the stored value in every
        # such cell is right; the others are reported with the first cell that shows it.
        disputed = [c for c in cells if len(set(c[1].values())) != 1]
        right = [r for r in readings
                 if disputed and all(r in texts and checks[r] for _, texts, checks in disputed)]
        for reader in readings:
            wrong = [c for c in disputed if reader in c[1] and not c[2][reader]]
            if wrong:
                cell, texts, _ = wrong[0]
                print("%s: %s: %s reads %s, which does not give the stored value %r; "
                      "%d such cells" % (name, address(*cell), reader, texts[reader],
                                         values.get(cell), len(wrong)), file=sys.stderr)
        lines = []
        for cell, texts, _ in cells:
            distinct = set(texts.values())
            if len(distinct) == 1:
                text = distinct.pop()
            elif len(right) == 1:
                text = texts[right[0]]
            else:
                print("%s: %s: the readers disagree (%s) and the stored value does not settle "
                      "it; left out" % (name, address(*cell), "; ".join(
                          "%s %s" % rt for rt in sorted(texts.items()))), file=sys.stderr)
                status = 1
                continue
            lines.append("%s\t%s\n" % (address(*cell), text))
        disagreements = len(disputed)
        if disputed:
            print("%s: %d cells where the readers disagree, settled for %s" %
                  (name, disagreements, right[0] if len(right) == 1 else "no reader"),
                  file=sys.stderr)
        with open(os.path.join(out_dir, name + ".txt"), "w", encoding="latin-1") as f:
            f.writelines(lines)
        print("%s: %d formula cells, %d written, %d where the readers disagree" %
              (name, len(formulas), len(lines), disagreements), file=sys.stderr)
    return status


if __name__ == "__main__":
    sys.exit(main())
