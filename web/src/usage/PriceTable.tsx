import { useEffect, useState } from "react";
import { errorText } from "../api/errors";
import { SettingsGroup } from "../settings/blocks";
import { Button, IconButton, Spinner, TextInput, useToast } from "../ui";
import { emptyPriceRow, modelValid, numberInput, plural, priceDraft, pricesOf, pricesValid, priceText, type PriceDraft } from "./rules";
import { useUsageApi, type Price } from "./usageApi";

const COLUMNS: { key: keyof PriceDraft; label: string; placeholder: string }[] = [
  { key: "input", label: "Input", placeholder: "1.25" },
  { key: "output", label: "Output", placeholder: "10" },
  { key: "cacheRead", label: "Cached input", placeholder: "As input" },
  { key: "cacheWrite", label: "Cache writes", placeholder: "As input" },
];

/** What each model costs, for runtimes that report no cost of their own. */
export function PriceTable({ unpriced, onChanged }: { unpriced: number; onChanged: () => void }) {
  const api = useUsageApi();
  const toast = useToast();
  const [prices, setPrices] = useState<Price[] | null>(null);
  const [rows, setRows] = useState<PriceDraft[] | null>(null);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    let live = true;
    api.prices().then(
      (list) => live && setPrices(list),
      () => live && setPrices([]),
    );
    return () => {
      live = false;
    };
  }, [api]);

  const edit = () => setRows(prices && prices.length > 0 ? prices.map(priceDraft) : [emptyPriceRow()]);
  const change = (index: number, patch: Partial<PriceDraft>) => setRows((list) => list && list.map((row, i) => (i === index ? { ...row, ...patch } : row)));
  const save = async () => {
    if (!rows || !pricesValid(rows) || saving) return;
    setSaving(true);
    try {
      const answer = await api.savePrices(pricesOf(rows));
      setPrices(answer);
      setRows(null);
      toast("Prices saved. Reports use them for every run without a cost.");
      onChanged();
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    } finally {
      setSaving(false);
    }
  };

  return (
    <SettingsGroup
      title="Prices"
      action={
        rows === null && prices !== null ? (
          <Button size="sm" variant="secondary" icon="pencil" onClick={edit}>
            {prices.length > 0 ? "Change" : "Set prices"}
          </Button>
        ) : null
      }
    >
      {rows !== null ? (
        <div className="us-prices__edit">
          <p className="us-note">
            Dollars per million tokens. A run's model gets the longest name here it starts with (gpt-5 covers gpt-5-codex); * covers any other. Leave the cache prices
            empty to charge them as input.
          </p>
          <div className="us-prices__grid" role="table" aria-label="Prices per million tokens">
            <div role="row" className="us-prices__row us-prices__row--head">
              <span role="columnheader">Model</span>
              {COLUMNS.map((c) => (
                <span key={c.key} role="columnheader">
                  {c.label}
                </span>
              ))}
              <span />
            </div>
            {rows.map((row, index) => (
              <div role="row" key={index} className="us-prices__row">
                <span role="cell">
                  <TextInput
                    mono
                    aria-label="Model"
                    placeholder="gpt-5"
                    invalid={row.model.includes("*") && !modelValid(row.model)}
                    value={row.model}
                    onChange={(e) => change(index, { model: e.target.value })}
                  />
                </span>
                {COLUMNS.map((c) => (
                  <span role="cell" key={c.key}>
                    <TextInput
                      inputMode="decimal"
                      aria-label={`${c.label}, per million tokens`}
                      placeholder={c.placeholder}
                      value={row[c.key]}
                      onChange={(e) => change(index, { [c.key]: numberInput(e.target.value) })}
                    />
                  </span>
                ))}
                <span role="cell">
                  <IconButton icon="x" label="Remove this model" size="sm" onClick={() => setRows((list) => list && list.filter((_, i) => i !== index))} />
                </span>
              </div>
            ))}
          </div>
          <div className="us-prices__foot">
            <Button size="sm" variant="ghost" icon="plus" onClick={() => setRows((list) => [...(list ?? []), emptyPriceRow()])}>
              Add a model
            </Button>
            <span className="us-prices__spacer" />
            <Button size="sm" variant="ghost" disabled={saving} onClick={() => setRows(null)}>
              Cancel
            </Button>
            <Button size="sm" disabled={saving || !pricesValid(rows)} onClick={() => void save()}>
              {saving ? (
                <>
                  <Spinner /> Saving…
                </>
              ) : (
                "Save prices"
              )}
            </Button>
          </div>
        </div>
      ) : prices === null ? (
        <p className="us-empty">Loading…</p>
      ) : prices.length === 0 ? (
        <p className="us-empty">
          {unpriced > 0
            ? `${unpriced === 1 ? "1 run has" : `${plural(unpriced, "run", "runs")} have`} no cost: Codex doesn't report one. Set what its models cost and reports price those runs, earlier ones too.`
            : "Claude Code reports what each run costs. For runtimes that don't, like Codex, set what their models cost here."}
        </p>
      ) : (
        <table className="us-table">
          <thead>
            <tr>
              <th>Model</th>
              <th>Input</th>
              <th>Output</th>
              <th>Cached input</th>
              <th>Cache writes</th>
            </tr>
          </thead>
          <tbody>
            {prices.map((p) => (
              <tr key={p.model}>
                <td className="us-mono">{p.model === "*" ? "Any other model" : p.model}</td>
                <td>{priceText(p.input)}</td>
                <td>{priceText(p.output)}</td>
                <td>{priceText(p.cacheRead)}</td>
                <td>{priceText(p.cacheWrite)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </SettingsGroup>
  );
}
