"""Reads the installed header as a host's loader does: the C preprocessor, then a C parser
(pycparser) on what it gives. Every name of exports.txt must be declared as a function, and each
declaration and the header's struct must read as the header writes them.
  parse-header.py <kelmatlab.h> <exports.txt> <C compiler> [preprocessor flags...]"""
import re
import subprocess
import sys

from pycparser import c_ast, c_generator, c_parser


def normal(text):
    """One spelling of a declaration: no comments, single spaces, none around punctuation."""
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    text = re.sub(r"\s+", " ", text).strip()
    return re.sub(r" ?([*(),;{}]) ?", r"\1", text)


def main():
    header, exports = sys.argv[1:3]
    preprocessor = sys.argv[3:]
    source = open(header, encoding="utf-8").read()
    expected = sorted(line.strip() for line in open(exports, encoding="utf-8") if line.strip())
    preprocessed = subprocess.run(preprocessor + ["-E", "-P", "-std=c99", "-x", "c", header], check=True,
                                  capture_output=True, text=True).stdout
    try:
        tree = c_parser.CParser().parse(preprocessed, filename=header)
    except c_parser.ParseError as error:
        print(f"the C parser stops on the preprocessed header: {error}")
        return 1
    generator = c_generator.CGenerator()
    functions, types = {}, {}
    for node in tree.ext:
        if isinstance(node, c_ast.Decl) and isinstance(node.type, c_ast.FuncDecl):
            functions[node.name] = normal(generator.visit(node))
        elif isinstance(node, c_ast.Typedef):
            types[node.name] = normal(generator.visit(node))

    failures = []
    # The header's own text of each declaration, without the export macro.
    written = {}
    for match in re.finditer(r"KELMATLAB_API\s+([^;]*?\b(\w+)\s*\([^;]*\))\s*;", source):
        written[match.group(2)] = normal(match.group(1))
    for name in expected:
        if name not in functions:
            failures.append(f"{name}: not a function of the parsed header")
        elif functions[name] != written.get(name):
            failures.append(f"{name}: parsed as '{functions[name]}', the header says '{written.get(name)}'")
    for name in sorted(set(functions) - set(expected)):
        failures.append(f"{name}: a function of the parsed header that exports.txt does not name")

    struct = re.search(r"typedef struct kelmatlab_date_time\s*\{.*?\}\s*kelmatlab_date_time;", source, re.S)
    if struct is None or types.get("kelmatlab_date_time") != normal(struct.group(0)[:-1]):
        failures.append(f"kelmatlab_date_time: parsed as '{types.get('kelmatlab_date_time')}'")

    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"the C parser reads {len(functions)} functions with the header's own types")
    return 0


if __name__ == "__main__":
    sys.exit(main())
