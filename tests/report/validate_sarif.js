#!/usr/bin/env node
// Validates SARIF files twice: with the SARIF maintainers' multitool (its
// SARIF rules; every "error" line fails), and against the published SARIF
// 2.1.0 JSON schema with ajv, since the multitool's own schema check lets
// plain schema violations pass.
//   validate_sarif.js TOOLS_DIR FILE...
// TOOLS_DIR holds node_modules from package.json (npm ci). Without it the
// test is skipped (status 77), except under CI=true.
'use strict';
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');

const [tools, ...files] = process.argv.slice(2);
if (!tools || files.length === 0) {
  console.error('usage: validate_sarif.js TOOLS_DIR FILE...');
  process.exit(2);
}
const modules = path.resolve(tools, 'node_modules');
const multitool = path.join(modules, '@microsoft', 'sarif-multitool-linux', 'Sarif.Multitool');
if (!fs.existsSync(multitool)) {
  const message = `the SARIF validator is not installed in ${tools} (npm ci there with tests/report/package.json)`;
  if (process.env.CI === 'true') {
    console.error(message);
    process.exit(1);
  }
  console.log(`skipped: ${message}`);
  process.exit(77);
}

let failures = 0;
const run = spawnSync(multitool, ['validate', ...files.map((f) => path.resolve(f))], { encoding: 'utf8' });
const output = (run.stdout || '') + (run.stderr || '');
for (const line of output.split('\n')) {
  if (/: error /.test(line)) {
    console.error(line);
    failures++;
  }
}
if (run.status !== 0) {
  console.error(`the multitool ended with status ${run.status}:\n${output}`);
  failures++;
}

const Ajv = require(path.join(modules, 'ajv'));
const ajv = new Ajv({ schemaId: 'auto', validateSchema: false, allErrors: true });
ajv.addMetaSchema(require(path.join(modules, 'ajv', 'lib', 'refs', 'json-schema-draft-04.json')));
const validate = ajv.compile(require(path.join(modules, '@microsoft', 'jest-sarif', 'lib', 'schemas', 'sarif-2.1.0-rtm.5.json')));
for (const file of files) {
  let log;
  try {
    log = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (error) {
    console.error(`${file}: ${error.message}`);
    failures++;
    continue;
  }
  if (!validate(log)) {
    for (const error of validate.errors) console.error(`${file}: ${error.dataPath} ${error.message}`);
    failures++;
  }
}
if (failures) process.exit(1);
console.log(`ok: ${files.length} SARIF files valid`);
