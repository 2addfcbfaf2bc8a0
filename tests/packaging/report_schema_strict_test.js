// The report's JSON Schema as ajv 8 reads it in strict mode, through its
// Ajv2020 class, at the version of tests/packaging/dashboard's lock file:
// the schema compiles, each report the doctor wrote that JSON.parse reads is
// valid (one with NaN or Infinity, which JSON.parse refuses, is counted and
// left out), and each damaged report is refused.
//
// usage: node report_schema_strict_test.js SCHEMA PACKAGE_DIR REPORT_DIR
//   PACKAGE_DIR holds node_modules with ajv; REPORT_DIR the valid-N.json and
//   broken-N.json files report_schema_test.py keeps.
"use strict";
const fs = require("fs");
const path = require("path");
const { createRequire } = require("module");

const [schemaFile, packageDir, reportDir] = process.argv.slice(2);
const load = createRequire(path.join(packageDir, "package.json"));
const Ajv2020 = load("ajv/dist/2020");
const ajvVersion = load("ajv/package.json").version;

const problems = [];
const strict = () => new Ajv2020({ strict: true, allErrors: true });
const schema = JSON.parse(fs.readFileSync(schemaFile, "utf8"));

// Strict mode is on: a union type without allowUnionTypes is refused.
try {
  strict().compile({ type: ["number", "string"] });
  problems.push("ajv compiled a union type in strict mode: strict mode is off");
} catch (e) {
  // as meant
}

let validate;
try {
  validate = strict().compile(schema);
} catch (e) {
  console.log(`FAIL: the schema does not compile under ajv ${ajvVersion} in strict mode: ${e.message}`);
  process.exit(1);
}

const counts = { valid: 0, unparsed: 0, broken: 0 };
const files = fs.readdirSync(reportDir).sort();
for (const name of files) {
  const text = fs.readFileSync(path.join(reportDir, name), "utf8");
  const kind = name.replace(/-\d+\.json$/, "");
  let report;
  try {
    report = JSON.parse(text);
  } catch (e) {
    if (kind === "valid" && /\b(NaN|Infinity)\b/.test(text)) {
      counts.unparsed++;
    } else {
      problems.push(`${name}: JSON.parse refuses it: ${e.message}`);
    }
    continue;
  }
  const ok = validate(report);
  if (kind === "valid") {
    counts.valid++;
    if (!ok) {
      problems.push(`${name} is refused: ${JSON.stringify(validate.errors)}`);
    }
  } else if (kind === "broken") {
    counts.broken++;
    if (ok) {
      problems.push(`${name} is accepted: ${text}`);
    }
  } else {
    problems.push(`${name}: neither valid- nor broken-`);
  }
}
// The reports of report_schema_test.py: twelve real ones, one of them with
// NaN and Infinity, and 26 damaged.
if (counts.valid < 11 || counts.unparsed < 1 || counts.broken < 26) {
  problems.push(`too few reports: ${JSON.stringify(counts)}`);
}
for (const p of problems) {
  console.log(`FAIL: ${p}`);
}
if (problems.length) {
  process.exit(1);
}
console.log(
  `the schema compiles under ajv ${ajvVersion} (Ajv2020, strict); ${counts.valid} reports valid, ` +
    `${counts.unparsed} with NaN or Infinity left out, ${counts.broken} damaged ones refused`,
);
