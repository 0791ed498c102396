// The catalog's one script, for the index and every map page. It only reads
// the page it is loaded in and rearranges the rows of its tables:
//
// - A table with class "sortable" sorts by a column when its heading's button
//   is clicked, and the other way round on the next click. A heading with
//   data-type="number" sorts by the number in each cell's data-value (or its
//   text); empty cells go last either way. Equal keys keep the page's order.
// - An input or select with data-filter-table="ID" filters the rows of that
//   table: a search box keeps the rows where one of the columns whose heading
//   has data-filter contains what is typed (ignoring case); a select with
//   data-column="N" keeps the rows whose cell N equals its value, and gets
//   its options from the distinct texts of that column. A row is shown when it
//   passes every filter of its table. An <output data-count-for="ID"> says
//   how many rows are shown.
//
// Both keep to one pass over the rows, with the keys and texts read once, so
// that a table of 10,000 rows sorts and filters without a visible pause.
"use strict";

(function () {
  const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

  function numericKey(cell) {
    const text = cell.dataset.value !== undefined ? cell.dataset.value : cell.textContent;
    if (text.trim() === "") {
      return NaN;
    }
    return Number(text);
  }

  function makeSortable(table) {
    const body = table.tBodies[0];
    const headings = Array.from(table.tHead.rows[0].cells);
    // The page's order, the last word between equal keys.
    const rows = Array.from(body.rows);
    const pageOrder = new Map(rows.map((row, index) => [row, index]));
    const keyCache = new Map();

    function keysOf(column, numeric) {
      let keys = keyCache.get(column);
      if (keys === undefined) {
        keys = new Map();
        for (const row of rows) {
          const cell = row.cells[column];
          if (cell === undefined) {
            keys.set(row, numeric ? NaN : "");
          } else {
            keys.set(row, numeric ? numericKey(cell) : cell.textContent.trim());
          }
        }
        keyCache.set(column, keys);
      }
      return keys;
    }

    function sortBy(column) {
      const heading = headings[column];
      const ascending = heading.getAttribute("aria-sort") !== "ascending";
      const numeric = heading.dataset.type === "number";
      const keys = keysOf(column, numeric);
      const direction = ascending ? 1 : -1;
      const sorted = rows.slice().sort((a, b) => {
        const left = keys.get(a);
        const right = keys.get(b);
        const leftMissing = numeric ? Number.isNaN(left) : left === "";
        const rightMissing = numeric ? Number.isNaN(right) : right === "";
        if (leftMissing !== rightMissing) {
          return leftMissing ? 1 : -1;
        }
        let order = 0;
        if (!leftMissing) {
          order = numeric ? Math.sign(left - right) || 0 : collator.compare(left, right);
        }
        return order !== 0 ? order * direction : pageOrder.get(a) - pageOrder.get(b);
      });
      for (const other of headings) {
        other.removeAttribute("aria-sort");
      }
      heading.setAttribute("aria-sort", ascending ? "ascending" : "descending");
      const fragment = document.createDocumentFragment();
      for (const row of sorted) {
        fragment.appendChild(row);
      }
      body.appendChild(fragment);
    }

    headings.forEach((heading, column) => {
      const button = heading.querySelector("button");
      if (button !== null) {
        button.addEventListener("click", () => sortBy(column));
      }
    });
  }

  function makeFilters(table) {
    const controls = Array.from(document.querySelectorAll("[data-filter-table]")).filter(
      (control) => control.dataset.filterTable === table.id
    );
    if (controls.length === 0) {
      return;
    }
    const rows = Array.from(table.tBodies[0].rows);
    const headings = Array.from(table.tHead.rows[0].cells);
    const searchColumns = headings
      .map((heading, column) => (heading.hasAttribute("data-filter") ? column : -1))
      .filter((column) => column >= 0);
    const cellText = (row, column) =>
      row.cells[column] === undefined ? "" : row.cells[column].textContent.trim();
    // Read once: the searchable text of every row, and the cells the selects test.
    const searchText = rows.map((row) =>
      searchColumns.map((column) => cellText(row, column).toLowerCase()).join("\n")
    );
    const counts = Array.from(document.querySelectorAll("output[data-count-for]")).filter(
      (output) => output.dataset.countFor === table.id
    );

    const tests = controls.map((control) => {
      if (control.tagName === "SELECT") {
        const column = Number(control.dataset.column);
        const values = rows.map((row) => cellText(row, column));
        const distinct = Array.from(new Set(values)).sort(collator.compare);
        for (const value of distinct) {
          const option = document.createElement("option");
          option.value = value;
          option.textContent = value;
          control.appendChild(option);
        }
        return (index) => control.value === "" || values[index] === control.value;
      }
      return (index) => {
        const needle = control.value.trim().toLowerCase();
        return needle === "" || searchText[index].includes(needle);
      };
    });

    function apply() {
      let shown = 0;
      rows.forEach((row, index) => {
        const visible = tests.every((test) => test(index));
        if (row.hidden === visible) {
          row.hidden = !visible;
        }
        if (visible) {
          shown += 1;
        }
      });
      for (const output of counts) {
        output.textContent = `${shown} of ${rows.length} shown`;
      }
    }

    for (const control of controls) {
      control.addEventListener(control.tagName === "SELECT" ? "change" : "input", apply);
    }
    // A browser that kept a typed filter over a reload shows its rows.
    apply();
  }

  function start() {
    for (const table of document.querySelectorAll("table.sortable")) {
      makeSortable(table);
    }
    for (const table of document.querySelectorAll("table[id]")) {
      makeFilters(table);
    }
  }

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
})();
