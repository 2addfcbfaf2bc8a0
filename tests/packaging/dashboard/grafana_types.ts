// Grafana's published dashboard type, as the dashboard's JSON can meet it.
// Grafana's string enums are nominal in TypeScript: the JSON's "absolute"
// is not ThresholdsMode.Absolute, though Grafana reads it as that. ByValue
// replaces each string enum by the union of its values, and leaves every
// other type as it is, so that a literal of the JSON is checked against the
// values Grafana accepts: "absolut" fails.
import type { Dashboard } from '@grafana/schema';

export type ByValue<T> = T extends string
  ? `${T}`
  : T extends readonly (infer E)[]
    ? readonly ByValue<E>[]
    : T extends object
      ? { [K in keyof T]: ByValue<T[K]> }
      : T;

export type DashboardJson = ByValue<Dashboard>;
