#!/usr/bin/env bash
# Runs pelvar-batch over the sample and the fixtures and keeps everything it gives back, so
# that two builds can be held against each other when a change must not alter any output:
#
#   bench/compare_outputs.sh BUILD_FOLDER OUT_FOLDER
#   diff -r OUT_BEFORE OUT_AFTER
#
# Each run leaves OUT/NAME/: its exit code, stdout, stderr, the .cf bytes and the .xlsx
# unzipped. docProps/core.xml and the sheets' page headers carry the time of writing, so
# those times are blanked.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
out="$2"
batch="$build/pelvar-batch"
fx="$root/tests/fixtures"
rm -rf "$out"
mkdir -p "$out"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# Option files beyond the fixtures: every counter, none.
sed 's/.*/1/' "$fx/batch/options_some.txt" >"$scratch/options_all.txt"
sed 's/.*/0/' "$fx/batch/options_some.txt" >"$scratch/options_none.txt"

runs=0
# run NAME ARGS...: "@OUT" in ARGS stands for the run's output file.
run() {
    local name="$1"
    shift
    local dir="$out/$name"
    mkdir -p "$dir"
    local target="$scratch/$name.out"
    rm -f "$target" "$target".*
    local args=()
    for a in "$@"; do
        case "$a" in
        @OUT.xlsx) args+=("$target.xlsx") ;;
        @OUT.cf) args+=("$target.cf") ;;
        @OUT.png) args+=("$target.png") ;;
        *) args+=("$a") ;;
        esac
    done
    (cd "$scratch" && "$batch" "${args[@]}" >"$dir/stdout" 2>"$dir/stderr")
    echo $? >"$dir/exit"
    # Paths of this run's scratch folder differ between runs.
    sed -i "s|$scratch|SCRATCH|g; s|$root|ROOT|g" "$dir/stdout" "$dir/stderr"
    if [[ -f "$target.xlsx" ]]; then
        mkdir -p "$dir/xlsx"
        unzip -q -o "$target.xlsx" -d "$dir/xlsx"
        if [[ -f "$dir/xlsx/docProps/core.xml" ]]; then
            sed -i -E 's|<dcterms:(created\|modified)([^>]*)>[^<]*<|<dcterms:\1\2>TIME<|g' \
                "$dir/xlsx/docProps/core.xml"
        fi
        # So does each sheet's page header.
        find "$dir/xlsx" -name 'sheet*.xml' -exec \
            sed -i -E 's|(Таблица составлена )[0-9.]+ [0-9:]+|\1TIME|g' {} +
    fi
    [[ -f "$target.cf" ]] && cp "$target.cf" "$dir/out.cf"
    [[ -f "$target.png" ]] && cp "$target.png" "$dir/out.png"
    runs=$((runs + 1))
}

sample="$fx/samples/report.txt"
sjournal="$fx/samples/journal.xls"
options=(none all none_selected some short some_bom)
option_args() {
    case "$1" in
    none) ;;
    all) echo "--options $scratch/options_all.txt" ;;
    none_selected) echo "--options $scratch/options_none.txt" ;;
    some) echo "--options $fx/batch/options_some.txt" ;;
    short) echo "--options $fx/batch/options_short.txt" ;;
    some_bom) echo "--options $fx/batch/options_some_bom.txt" ;;
    esac
}

# Tables: the sample and the batch fixture under every option file.
for o in "${options[@]}"; do
    # shellcheck disable=SC2046
    run "table_sample_$o" table "$sample" "$sjournal" @OUT.xlsx --no-history $(option_args "$o")
    # shellcheck disable=SC2046
    run "table_batch_$o" table "$fx/batch/report.txt" "$fx/batch/journal.xls" @OUT.xlsx \
        --no-history $(option_args "$o")
done

# Tables from the report variants, against the batch journal.
for r in report_crcrlf report_inserted_line report_labels_cp1251 report_labels_utf16be \
    report_labels_utf16be_nomark report_labels_utf16le report_labels_utf16le_cut \
    report_labels_utf16le_lone report_labels_utf16le_nomark report_labels_utf8 \
    report_labels_utf8_bom report_nul report_numero_utf8 report_trimmed; do
    run "table_$r" table "$fx/batch/$r.txt" "$fx/batch/journal.xls" @OUT.xlsx --no-history
done

# The sample report against journals in the other formats.
for j in journal.ods journal.xlsx journal.fods merged.xlsx hidden_first.ods; do
    run "table_sample_journal_$j" table "$sample" "$fx/journals/$j" @OUT.xlsx --no-history
done

# Comparisons.
for o in none all none_selected some; do
    # shellcheck disable=SC2046
    run "compare_sample_inserted_$o" compare "$fx/batch/report.txt" \
        "$fx/batch/report_inserted_line.txt" "$fx/batch/journal.xls" @OUT.xlsx --no-history \
        $(option_args "$o")
done
run compare_sample_self compare "$sample" "$sample" "$sjournal" @OUT.xlsx --no-history
run compare_trimmed compare "$fx/batch/report.txt" "$fx/batch/report_trimmed.txt" \
    "$fx/batch/journal.xls" @OUT.xlsx --no-history

# Command files.
for j in "$sjournal" "$fx/batch/journal.xls" "$fx/journals/journal.ods" \
    "$fx/journals/journal.xlsx" "$fx/journals/merged.ods"; do
    run "cmdfile_$(basename "$(dirname "$j")")_$(basename "$j")" cmdfile "$j" @OUT.cf
done

# Failures: missing files, journals that are not journals, bad arguments.
run err_missing_report table "$scratch/absent.txt" "$sjournal" @OUT.xlsx --no-history
run err_missing_journal table "$sample" "$scratch/absent.xls" @OUT.xlsx --no-history
run err_missing_options table "$sample" "$sjournal" @OUT.xlsx --no-history \
    --options "$scratch/absent.txt"
run err_not_workbook table "$sample" "$fx/not_a_workbook.xls" @OUT.xlsx --no-history
run err_truncated table "$sample" "$fx/truncated.xls" @OUT.xlsx --no-history
run err_bad_cell table "$fx/batch/report.txt" "$fx/batch/journal_bad_cell.xls" @OUT.xlsx \
    --no-history
run err_encrypted table "$sample" "$fx/journals/encrypted.xlsx" @OUT.xlsx --no-history
run err_cmdfile_not_workbook cmdfile "$fx/not_a_workbook.xls" @OUT.cf
run err_cmdfile_missing cmdfile "$scratch/absent.xls" @OUT.cf
run err_unwritable table "$sample" "$sjournal" "$sample/inside.xlsx" --no-history
run err_no_arguments
run err_unknown_command frobnicate
run err_help --help
run err_options_twice table "$sample" "$sjournal" @OUT.xlsx --options a --options b

# The history: reports added, the ranked list, a line's trend, a copy.
history="$scratch/history.sqlite"
run history_add history add "$fx/batch/journal.xls" "$fx/batch/report.txt" --history "$history" \
    --taken 2024-03-01
run history_add_inserted history add "$fx/batch/journal.xls" "$fx/batch/report_inserted_line.txt" \
    --history "$history" --taken 2024-03-02T08:30
run history_add_kept_and_failed history add "$fx/batch/journal.xls" "$fx/batch/report.txt" \
    "$scratch/absent.txt" --history "$history"
run history_lines history lines --history "$history"
run history_lines_csv history lines --csv --last 2 --counter AIS --history "$history"
run history_trend history trend 14-0-1 --history "$history"
run history_trend_csv history trend 7-1-2 --counter 0 --csv --history "$history"
run history_trend_png history trend 14-0-1 --png @OUT.png --history "$history"
run history_copy history copy "$history" "$scratch/copy.sqlite"
run history_copy_again history copy "$history" "$scratch/copy.sqlite"
run err_history_no_command history --history "$history"
run err_history_unknown history erase --history "$history"
run err_history_unknown_line history trend 10-0 --history "$history"
run err_history_last history lines --last 1 --history "$history"
run err_history_counter history lines --counter НЕТ --history "$history"
run err_history_taken history add "$fx/batch/journal.xls" "$sample" --taken вчера
run err_history_taken_two history add "$fx/batch/journal.xls" "$sample" "$sample" \
    --taken 2024-01-01
run err_history_png history trend 14-0-1 --png "$scratch/t.gif" --history "$history"
run err_history_csv_png history trend 14-0-1 --csv --png @OUT.png --history "$history"
run err_history_copy_history history copy a b --history "$history"
run err_history_lines_files history lines a
run err_history_no_value history lines --history

# Wrong calls of the other commands.
run err_too_few_files table "$sample" "$sjournal"
run err_compare_taken compare "$sample" "$sample" "$sjournal" @OUT.xlsx --taken 2024-01-01
run err_cmdfile_options cmdfile "$sjournal" @OUT.cf --options x
run err_cmdfile_history cmdfile "$sjournal" @OUT.cf --no-history
run err_unknown_option table "$sample" "$sjournal" @OUT.xlsx --colour
run err_options_no_value table "$sample" "$sjournal" @OUT.xlsx --options

echo "$runs runs in $out"
