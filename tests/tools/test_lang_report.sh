#!/bin/sh
# Checks the shipped language file with tools/lang_report.py:
# every key the program uses must have a text in each of the eleven
# languages, and no translation may drop or add a placeholder ({0}, %s, %d).
# Also checks that the language-library text file matches the main file and
# that the report fails on a file that lacks a key.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
report="$root/tools/lang_report.py"
langfile="$root/data/files/UtilityForLabelLanguage.ini"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

python3 "$report" --strict "$langfile" >"$tmp/out" || {
    cat "$tmp/out"
    echo "FAIL: language report found missing keys or placeholder errors"
    exit 1
}

# The language-library file must equal what the main file yields.
python3 "$report" "$langfile" --sync-prtdll "$tmp/PrtLangTexts.ini" >/dev/null
cmp -s "$tmp/PrtLangTexts.ini" "$root/data/prtdll/PrtLangTexts.ini" || {
    echo "FAIL: data/prtdll/PrtLangTexts.ini is out of date (run tools/lang_report.py --sync-prtdll)"
    exit 1
}

# A file whose Chinese section lacks one key must fail.
grep -v '^FormMain_Label_btnQuit=退出' "$langfile" >"$tmp/broken.ini"
if python3 "$report" "$tmp/broken.ini" >"$tmp/out2"; then
    echo "FAIL: report accepted a file with a missing Chinese key"
    exit 1
fi
grep -q 'missing: FormMain_Label_btnQuit' "$tmp/out2" || {
    echo "FAIL: report did not name the missing key"
    exit 1
}
# So must a file that lacks one key in any other language: Russian (read
# from the file) and Korean (served by the language library).
for line in 'FormPrinterStatus_CoverOpen=Крышка открыта' 'FormDLF_Caption=글꼴 관리'; do
    key=${line%%=*}
    grep -v "^$line" "$langfile" >"$tmp/broken2.ini"
    cmp -s "$langfile" "$tmp/broken2.ini" && {
        echo "FAIL: the test line $line is not in the language file"
        exit 1
    }
    if python3 "$report" "$tmp/broken2.ini" >"$tmp/out3"; then
        echo "FAIL: report accepted a file without $key in one language"
        exit 1
    fi
    grep -q "missing: $key" "$tmp/out3" || {
        echo "FAIL: report did not name the missing key $key"
        exit 1
    }
done
echo "PASS"
